#include "runtime/sample_file.h"

#include <cerrno>
#include <cstdlib>
#include <span>
#include <utility>

namespace tonerom {

Status SampleFile::open(Site caller) {
  if (Status opened = openExisting(caller); !opened.ok() || !missing_) return opened;
  return createMissing();
}

Status SampleFile::openExisting(Site caller) {
  openedFor_ = caller;
  window_.reset(static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(kWindowSize))));
  if (!window_) return Failure{RuntimeError::OutOfMemory, caller, kSampleFileName, ENOMEM};
  auto opened = env_.openForReading(kSampleFileName);
  if (!opened.ok() && opened.error == ENOENT) {
    missing_ = true;
    return {};
  }
  if (!opened.ok()) {
    return fileFailure(env_, FileOperation::OpenInput, kSampleFileName, opened.error, nullptr,
                       caller);
  }
  return take(std::move(opened.value), FileOperation::OpenInput, caller);
}

Status SampleFile::createMissing() {
  const Site caller = openedFor_;
  missing_ = false;
  // Exclusive: a file that appears meanwhile is opened as it is, never emptied.
  auto created = env_.createExclusive(kSampleFileName);
  if (created.ok()) {
    created_ = true;
    auto closed = created.value.close();
    if (!closed.ok()) {
      return fileFailure(env_, FileOperation::Close, kSampleFileName, closed.error, nullptr,
                         caller);
    }
  } else if (created.error != EEXIST) {
    return fileFailure(env_, FileOperation::CreateInput, kSampleFileName, created.error, nullptr,
                       caller);
  }
  auto opened = env_.openForReading(kSampleFileName);
  if (!opened.ok()) {
    return fileFailure(env_, FileOperation::ReopenInput, kSampleFileName, opened.error, nullptr,
                       caller);
  }
  return take(std::move(opened.value), FileOperation::ReopenInput, caller);
}

Status SampleFile::take(os::File opened, FileOperation opening, Site caller) {
  auto found = opened.status();
  // Linux opens a directory for reading; as a file to read bytes from, it is refused.
  const int refusal = !found.ok()                                           ? found.error
                      : found.value.kind == os::FileStatus::Kind::Directory ? EISDIR
                                                                            : 0;
  if (refusal != 0) {
    // Refused before it was ever read: the refusal is what counts, not how its close went.
    (void)opened.close();
    return fileFailure(env_, opening, kSampleFileName, refusal, nullptr, caller);
  }
  file_ = std::move(opened);
  status_ = found.value;
  return {};
}

Status SampleFile::fillWindow(std::int64_t offset, Site caller) {
  const std::int64_t start = offset - offset % kWindowSize;
  std::size_t filled = 0;
  // Only a read of nothing is the end of the file; a short one may just be a short one.
  const std::span window(window_.get(), static_cast<std::size_t>(kWindowSize));
  while (filled < window.size()) {
    auto got = file_.readAt(window.subspan(filled), start + static_cast<std::int64_t>(filled));
    if (!got.ok()) {
      const SystemFailure failure =
          describeFailure(env_, FileOperation::Read, got.error, file_.io());
      device_ = failure.device;
      return Failure{runtimeErrorFor(failure), caller, kSampleFileName, got.error};
    }
    if (got.value == 0) break;
    filled += got.value;
  }
  windowStart_ = start;
  windowFilled_ = static_cast<std::int64_t>(filled);
  if (start == 0 && firstBytesRead_) {
    const auto look = std::exchange(firstBytesRead_, nullptr);
    look(window.first(filled));
  }
  return {};
}

int SampleFile::readOutsideWindow(std::int32_t position, Site caller) {
  if (!readStatus_.ok()) return 0;
  if (position <= 0) {
    readStatus_ = Failure{RuntimeError::BadRecordNumber, caller, kSampleFileName};
    return 0;
  }
  readStatus_ = fillWindow(std::int64_t{position} - 1, caller);
  if (!readStatus_.ok()) {
    windowStart_ = -1;  // no byte of an earlier window either: every read after it yields 0
    return 0;
  }
  return readSampleByte(position, caller);
}

Status SampleFile::close(Site caller) {
  if (!file_.isOpen()) return {};
  auto closed = file_.close();
  if (closed.ok()) return {};
  return fileFailure(env_, FileOperation::Close, kSampleFileName, closed.error, nullptr, caller,
                     device_);
}

}  // namespace tonerom
