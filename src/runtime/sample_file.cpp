#include "runtime/sample_file.h"

#include <cerrno>
#include <span>

namespace tonerom {

SampleFile::~SampleFile() {
  if (isOpen()) (void)env_.close(fd_);
}

Status SampleFile::open(CallSite caller) {
  auto opened = env_.openForReading(kSampleFileName);
  if (!opened.ok() && opened.error == ENOENT) {
    // Exclusive: a file that appears meanwhile is opened as it is, never emptied.
    auto created = env_.createExclusive(kSampleFileName);
    if (created.ok()) {
      auto closed = env_.close(created.value);
      if (!closed.ok()) return fileFailure(env_, FileOperation::Close, closed.error, -1, caller);
    } else if (created.error != EEXIST) {
      return fileFailure(env_, FileOperation::CreateInput, created.error, -1, caller);
    }
    opened = env_.openForReading(kSampleFileName);
    if (!opened.ok()) {
      return fileFailure(env_, FileOperation::ReopenInput, opened.error, -1, caller);
    }
    if (Status taken = take(opened.value, FileOperation::ReopenInput, caller); !taken.ok()) {
      return taken;
    }
  } else if (!opened.ok()) {
    return fileFailure(env_, FileOperation::OpenInput, opened.error, -1, caller);
  } else if (Status taken = take(opened.value, FileOperation::OpenInput, caller); !taken.ok()) {
    return taken;
  }
  // One run per directory: a second one would interleave its listings with ours. A file
  // system without locks lets the run go on as it always did.
  if (auto locked = env_.lockExclusive(fd_); !locked.ok() && locked.error == EWOULDBLOCK) {
    return Failure{RuntimeError::PermissionDenied, caller};  // a sharing violation's number
  }
  return {};
}

Status SampleFile::take(int fd, FileOperation opening, CallSite caller) {
  auto found = env_.fileStatus(fd);
  // Linux opens a directory for reading; as a file to read bytes from, it is refused.
  const int refusal = !found.ok()                                           ? found.error
                      : found.value.kind == os::FileStatus::Kind::Directory ? EISDIR
                                                                            : 0;
  if (refusal != 0) {
    (void)env_.close(fd);
    return fileFailure(env_, opening, refusal, -1, caller);
  }
  fd_ = fd;
  status_ = found.value;
  return {};
}

Status SampleFile::fillWindow(std::int64_t offset, CallSite caller) {
  const std::int64_t start = offset - offset % kWindowSize;
  std::size_t filled = 0;
  // Only a read of nothing is the end of the file; a short one may just be a short one.
  while (filled < window_.size()) {
    auto got = env_.readAt(fd_, std::span(window_).subspan(filled),
                           start + static_cast<std::int64_t>(filled));
    if (!got.ok()) {
      const SystemFailure failure = describeFailure(env_, FileOperation::Read, got.error, fd_);
      device_ = failure.device;
      return Failure{runtimeErrorFor(failure), caller};
    }
    if (got.value == 0) break;
    filled += got.value;
  }
  windowStart_ = start;
  windowFilled_ = static_cast<std::int64_t>(filled);
  return {};
}

int SampleFile::readOutsideWindow(std::int32_t position, CallSite caller) {
  if (!readStatus_.ok()) return 0;
  if (position <= 0) {
    readStatus_ = Failure{RuntimeError::BadRecordNumber, caller};
    return 0;
  }
  readStatus_ = fillWindow(std::int64_t{position} - 1, caller);
  if (!readStatus_.ok()) {
    windowStart_ = -1;  // no byte of an earlier window either: every read after it yields 0
    return 0;
  }
  return readSampleByte(position, caller);
}

Status SampleFile::close(CallSite caller) {
  const int fd = fd_;
  fd_ = -1;
  if (fd < 0) return {};
  auto closed = env_.close(fd);
  if (closed.ok()) return {};
  return fileFailure(env_, FileOperation::Close, closed.error, -1, caller, device_);
}

}  // namespace tonerom
