#include "conversion/listing.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "runtime/os.h"
#include "runtime/sample_file.h"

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

namespace {

// The input is replaced only where its own name keeps it: behind a symbolic link, the other
// name may be its only one.
bool inputKeepsItsName(os::Env& env, const os::FileStatus& input) {
  const os::Result<os::FileStatus> named = env.linkStatus(kSampleFileName);
  return named.ok() && named.value.kind == os::FileStatus::Kind::Regular &&
         named.value.sameFileAs(input);
}

// Opens `name` for the bytes of this run and no other's: never writes through a link, so a
// symbolic link or a file with a second name is replaced by a new file of that name, and the
// other file keeps its content; never over a `kept` file (the input only where its own name
// keeps it, which is then replaced as a second name). A regular file is cut to its first byte,
// which this run writes over first. Failures are
// numbered for `caller` as a listing's creation.
Status openOwnFile(os::Env& env, const std::string& name, const KeptFiles& kept, Site caller,
                   os::File& file) {
  const auto refused = [&](int error) {
    return fileFailure(env, FileOperation::CreateListing, name, error, nullptr, caller);
  };
  // Decided on the opened file, so that nothing can be swapped in between.
  auto opened = env.openForWriting(name.c_str());
  if (!opened.ok() && opened.error != ELOOP) return refused(opened.error);
  if (opened.ok()) {
    os::File& found = opened.value;
    // Each refusal below is the failure to report; the refused file is closed on the way out,
    // and how that goes tells nothing more.
    auto described = found.status();
    if (!described.ok()) return refused(described.error);
    const os::FileStatus& status = described.value;
    const bool regular = status.kind == os::FileStatus::Kind::Regular;
    auto is = [&](const std::optional<os::FileStatus>& other) {
      return regular && other && status.sameFileAs(*other);
    };
    const bool isInput = kept.input && status.sameFileAs(*kept.input);
    // The transcript stays whole in its file, and the input keeps its only name.
    const bool output = is(kept.standardOutput);
    const bool error = is(kept.standardError);
    if (output || error || (isInput && !inputKeepsItsName(env, status))) {
      return keptFileRefusal(output  ? KeptFile::StandardOutput
                             : error ? KeptFile::StandardError
                                     : KeptFile::Input,
                             caller, name);
    }
    if (!isInput && !(regular && status.links > 1)) {
      // A FIFO or a device is written as it is; a regular file holds only this run's bytes. It
      // is cut to its first byte, not emptied: the file system flushes a file emptied at its
      // close, which would cost a third of the run. A listing's first byte is a blank, so one
      // stopped before its first write still holds the beginning of this run's text.
      if (regular && status.size > 1) {
        if (auto emptied = found.truncate(1); !emptied.ok()) {
          return refused(emptied.error);
        }
      }
      file = std::move(found);
      return {};
    }
    // Closed before the new file is made: a run may have no descriptor to spare.
    (void)found.close();
  }
  // A symbolic link or a second name of another file: that file keeps its content, and the
  // name becomes a file of its own.
  if (auto removed = env.unlink(name.c_str()); !removed.ok()) return refused(removed.error);
  auto created = env.createExclusive(name.c_str());
  if (!created.ok()) {
    // Someone put a file there again in the meantime: never write through it.
    if (created.error == EEXIST) {
      return Failure{RuntimeError::PathFileAccessError, caller, name, created.error};
    }
    return refused(created.error);
  }
  file = std::move(created.value);
  return {};
}

}  // namespace

Failure keptFileRefusal(KeptFile which, Site site, const std::string& name) {
  const char* reason = which == KeptFile::Input ? "this is the input itself; not written over"
                       : which == KeptFile::StandardOutput
                           ? "standard output is this file; not written over"
                           : "standard error is this file; not written over";
  return Failure{RuntimeError::PermissionDenied, site, name, 0, reason};
}

Status BlockListing::create(const std::string& name, const KeptFiles& kept, Site caller) {
  buffered_ = 0;
  name_ = name;
  return openOwnFile(env_, name, kept, caller, file_);
}

Status BlockListing::writeLine(std::string_view text, Site caller) {
  auto append = [&](std::string_view bytes) -> Status {
    while (!bytes.empty()) {
      const std::size_t room = kBufferSize - buffered_;
      const std::size_t taken = bytes.size() < room ? bytes.size() : room;
      std::memcpy(buffer_.data() + buffered_, bytes.data(), taken);
      buffered_ += taken;
      bytes.remove_prefix(taken);
      if (buffered_ == kBufferSize) {
        if (Status written = writeOutBuffer(caller); !written.ok()) return written;
      }
    }
    return {};
  };
  if (Status appended = append(text); !appended.ok()) return appended;
  return append("\r\n");
}

Status BlockListing::writeOutBuffer(Site caller) {
  if (buffered_ == 0) return {};
  auto written = file_.write(std::span(buffer_).first(buffered_));
  // A short count is a full disk, not a reason to try again; it is numbered like one.
  const int error = !written.ok() ? written.error : written.value < buffered_ ? ENOSPC : 0;
  if (error == 0) {
    buffered_ = 0;
    return {};
  }
  const Failure failed = failure(FileOperation::Write, error, caller);
  giveUp();
  return failed;
}

void BlockListing::giveUp() {
  buffered_ = 0;  // data of a failed write is never written again
  // The write's failure is the one reported; the close only releases the file.
  (void)file_.close();
}

// Numbered while the file can still say what it is: a closed one counts as a disk file, and a
// failing close on a character device reports EIO, numbered alike on either.
Failure BlockListing::failure(FileOperation operation, int error, Site caller) {
  return fileFailure(env_, operation, name_, error, file_.io(), caller);
}

Status BlockListing::close(Site caller) {
  if (!isOpen()) return {};
  if (Status written = writeOutBuffer(caller); !written.ok()) return written;
  auto closed = file_.close();
  if (!closed.ok()) return failure(FileOperation::Close, closed.error, caller);
  return {};
}

}  // namespace tonerom
