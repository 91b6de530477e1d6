#include "conversion/listing.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "runtime/os.h"

namespace tonerom {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Every value as its field and the separator after it, four bytes to copy at once.
constexpr auto kFields = [] {
  std::array<std::array<char, 4>, 256> fields{};
  for (int value = 0; value < 256; ++value) {
    auto& field = fields[static_cast<std::size_t>(value)];
    field[0] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
    field[1] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
    field[2] = static_cast<char>('0' + value % 10);
    field[3] = ',';
  }
  return fields;
}();

constexpr std::string_view kDbPrefix = "  DB ";

}  // namespace

DbLineText composeDbLine(LineValues values, std::uint32_t lineAddress) {
  DbLineText line;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
  char* out = line.chars.data();
  std::memcpy(out, kDbPrefix.data(), kDbPrefix.size());
  out += kDbPrefix.size();
  for (std::uint8_t value : values) {
    std::memcpy(out, kFields[value].data(), 4);
    out += 4;
  }
  out[-1] = ';';  // in place of the separator after the last field
  *out++ = ' ';
  const int digits = lineAddress == 0 ? 1 : static_cast<int>((std::bit_width(lineAddress) + 3) / 4);
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kHexDigits[lineAddress & 0xF];
    lineAddress >>= 4;
  }
  out += digits;
  line.length = static_cast<std::size_t>(out - line.chars.data());
  return line;
}

std::string formatDbLine(LineValues values, std::uint32_t lineAddress) {
  return std::string(composeDbLine(values, lineAddress).view());
}

std::string formatProgressLine(int blockNumber) {
  std::string line = "block ";
  if (blockNumber >= 0) line += ' ';
  line += std::to_string(blockNumber);
  line += ' ';
  line += " finished";
  return line;
}

BlockListing::~BlockListing() {
  if (isOpen()) giveUp();
}

Status BlockListing::create(const std::string& name, const os::FileStatus* input, CallSite caller) {
  buffered_ = 0;
  // Decided on the opened descriptor, so that nothing can be swapped in between.
  auto opened = env_.openForWriting(name.c_str());
  if (!opened.ok() && opened.error != ELOOP) {
    return failure(FileOperation::CreateListing, opened.error, caller);
  }
  if (opened.ok()) {
    auto found = env_.fileStatus(opened.value);
    if (!found.ok()) {
      (void)env_.close(opened.value);
      return failure(FileOperation::CreateListing, found.error, caller);
    }
    const os::FileStatus& file = found.value;
    const bool regular = file.kind == os::FileStatus::Kind::Regular;
    const bool isInput = input != nullptr && file.sameFileAs(*input);
    if (!isInput && !(regular && file.links > 1)) {
      // A FIFO or a device is written as it is; a regular file holds only this run's lines.
      if (regular && file.size > 0) {
        if (auto emptied = env_.truncate(opened.value); !emptied.ok()) {
          (void)env_.close(opened.value);
          return failure(FileOperation::CreateListing, emptied.error, caller);
        }
      }
      fd_ = opened.value;
      return {};
    }
    (void)env_.close(opened.value);
  }
  // A symbolic link or a second name of another file: that file keeps its content, and the
  // name becomes a file of its own.
  if (auto removed = env_.unlink(name.c_str()); !removed.ok()) {
    return failure(FileOperation::CreateListing, removed.error, caller);
  }
  auto created = env_.createExclusive(name.c_str());
  if (!created.ok()) {
    // Someone put a file there again in the meantime: never write through it.
    if (created.error == EEXIST) return Failure{RuntimeError::PathFileAccessError, caller};
    return failure(FileOperation::CreateListing, created.error, caller);
  }
  fd_ = created.value;
  return {};
}

Status BlockListing::writeLine(std::string_view text, CallSite caller) {
  auto append = [&](std::string_view bytes) -> Status {
    while (!bytes.empty()) {
      const std::size_t room = kBufferSize - buffered_;
      const std::size_t taken = bytes.size() < room ? bytes.size() : room;
      std::memcpy(buffer_.data() + buffered_, bytes.data(), taken);
      buffered_ += taken;
      bytes.remove_prefix(taken);
      if (buffered_ == kBufferSize) {
        if (int error = writeOutBuffer()) return giveUpAfter(error, caller);
      }
    }
    return {};
  };
  if (Status text_status = append(text); !text_status.ok()) return text_status;
  return append("\r\n");
}

int BlockListing::writeOutBuffer() {
  if (buffered_ == 0) return 0;
  auto written = env_.write(fd_, std::span(buffer_).first(buffered_));
  if (!written.ok()) return written.error;
  // A short count is a full disk, not a reason to try again; it is numbered like one.
  if (written.value < buffered_) return ENOSPC;
  buffered_ = 0;
  return 0;
}

void BlockListing::giveUp() {
  buffered_ = 0;  // data of a failed write is never written again
  (void)env_.close(fd_);
  fd_ = -1;
}

// Numbered while the descriptor can still say what the file is: a closed one counts as a disk
// file, and a failing close on a character device reports EIO, numbered alike on either.
Failure BlockListing::failure(FileOperation operation, int error, CallSite caller) const {
  return fileFailure(env_, operation, error, fd_, caller);
}

Failure BlockListing::giveUpAfter(int writeError, CallSite caller) {
  const Failure failed = failure(FileOperation::Write, writeError, caller);
  giveUp();
  return failed;
}

Status BlockListing::close(CallSite caller) {
  if (!isOpen()) return {};
  if (int error = writeOutBuffer()) return giveUpAfter(error, caller);
  auto closed = env_.close(fd_);
  fd_ = -1;
  if (!closed.ok()) return failure(FileOperation::Close, closed.error, caller);
  return {};
}

}  // namespace tonerom
