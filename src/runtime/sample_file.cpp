#include "runtime/sample_file.h"

#include <cerrno>
#include <span>

#include "runtime/os.h"

namespace tonerom {

void SampleFile::fail(FileOperation operation, int error, CallSite caller) {
  const bool gone = error == ENOENT && os::currentDirectoryGone();
  reportFatalError(runtimeErrorFor({operation, error, device_, gone}), caller);
}

void SampleFile::open(CallSite caller) {
  auto opened = os::openForReading(kSampleFileName);
  if (!opened.ok() && opened.error == ENOENT) {
    // Exclusive: a file that appears meanwhile is opened as it is, never emptied.
    auto created = os::createExclusive(kSampleFileName);
    if (created.ok()) {
      auto closed = os::close(created.value);
      if (!closed.ok()) fail(FileOperation::Close, closed.error, caller);
    } else if (created.error != EEXIST) {
      fail(FileOperation::CreateInput, created.error, caller);
    }
    opened = os::openForReading(kSampleFileName);
    if (!opened.ok()) fail(FileOperation::ReopenInput, opened.error, caller);
  } else if (!opened.ok()) {
    fail(FileOperation::OpenInput, opened.error, caller);
  }
  fd_ = opened.value;
  registerOpenFile(*this);
}

void SampleFile::fillWindow(std::int64_t offset, CallSite caller) {
  const std::int64_t start = offset - offset % kWindowSize;
  std::size_t filled = 0;
  // Only a read of nothing is the end of the file; a short one may just be a short one.
  while (filled < window_.size()) {
    auto got = os::readAt(fd_, std::span(window_).subspan(filled),
                          start + static_cast<std::int64_t>(filled));
    if (!got.ok()) {
      // What the file is matters only to number a failure: ask then.
      device_ = os::isCharacterDevice(fd_) ? Device::Character : Device::Disk;
      fail(FileOperation::Read, got.error, caller);
    }
    if (got.value == 0) break;
    filled += got.value;
  }
  windowStart_ = start;
  windowFilled_ = static_cast<std::int64_t>(filled);
}

int SampleFile::readOutsideWindow(std::int32_t position, CallSite caller) {
  if (position <= 0) reportFatalError(RuntimeError::BadRecordNumber, caller);
  fillWindow(std::int64_t{position} - 1, caller);
  return readSampleByte(position, caller);
}

std::optional<FileFailure> SampleFile::closeAtEnding() {
  const int fd = fd_;
  fd_ = -1;
  if (fd < 0) return std::nullopt;
  auto closed = os::close(fd);
  if (closed.ok()) return std::nullopt;
  return FileFailure{runtimeErrorFor({FileOperation::Close, closed.error, device_}),
                     CallSite::here()};
}

}  // namespace tonerom
