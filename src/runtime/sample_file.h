// The input, "working.wav", read as plain bytes by 1-based position.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "runtime/call_sites.h"
#include "runtime/directory_names.h"
#include "runtime/errors.h"
#include "runtime/os.h"
#include "runtime/status.h"

namespace tonerom {

class SampleFile {
 public:
  explicit SampleFile(os::Env& env) : env_(env) {}
  SampleFile(const SampleFile&) = delete;
  SampleFile& operator=(const SampleFile&) = delete;

  // Opens the input for reading, creating it empty when it is missing.
  Status open(Site caller);
  // The same in two steps, so that a run can lock its directory between them: opens the input
  // when it is there; missing() then tells that it is not, and nothing is created.
  Status openExisting(Site caller);
  bool missing() const { return missing_; }
  // Creates the missing input empty and opens it; failures are numbered for openExisting's
  // caller, as the one open they are.
  Status createMissing();
  // Whether this open created it.
  bool created() const { return created_; }

  // The byte at `position` (1-based); 0 past the end of the file. A failing read is kept in
  // readStatus(), and every read after it yields 0 without asking the system again.
  // Inline: it is called for every position, and nearly always finds the byte in the window.
  int readSampleByte(std::int32_t position, Site caller) {
    const std::int64_t offset = std::int64_t{position} - 1;
    const std::int64_t index = offset - windowStart_;
    if (position > 0 && windowStart_ >= 0 && index >= 0 && index < kWindowSize) {
      return index < windowFilled_ ? window_[static_cast<std::size_t>(index)] : 0;
    }
    return readOutsideWindow(position, caller);
  }
  const Status& readStatus() const { return readStatus_; }
  // Called once, with the first bytes of the file when the window at its start has been read:
  // what they show of the file may be worth a word, at no cost of a read of its own.
  void whenFirstBytesRead(std::function<void(std::span<const unsigned char>)> look) {
    firstBytesRead_ = std::move(look);
  }
  // What the opened input is, so that no listing is ever written through it.
  const os::FileStatus& status() const { return status_; }

  // Releases the file; only the ending closes the input.
  Status close(Site caller);

  bool isOpen() const { return file_.isOpen(); }

 private:
  // Reads go through a window of the file so that a run does not cost a system call per
  // position. Positions past the end inside the window read 0 without asking again.
  static constexpr std::int64_t kWindowSize = 64 * 1024;

  int readOutsideWindow(std::int32_t position, Site caller);
  // The opened file becomes the input, unless it is a directory.
  Status take(os::File opened, FileOperation opening, Site caller);
  Status fillWindow(std::int64_t offset, Site caller);

  os::Env& env_;
  os::File file_;
  os::FileStatus status_;
  Device device_ = Device::Disk;  // found out when a read fails
  bool created_ = false;
  bool missing_ = false;
  Site openedFor_{};  // set by openExisting
  Status readStatus_;
  // On the heap, allocated when the input is opened: a run must fit a small stack. From
  // malloc, which says when there is no memory without throwing.
  struct Free {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<unsigned char[], Free> window_;
  std::function<void(std::span<const unsigned char>)> firstBytesRead_;
  std::int64_t windowStart_ = -1;  // offset of window_[0]; -1 before the first read
  std::int64_t windowFilled_ = 0;  // bytes of the window that the file holds
};

}  // namespace tonerom
