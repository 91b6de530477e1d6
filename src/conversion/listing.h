// The block listings: their names, the texts of their lines, and the file they are written to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/blocks.h"
#include "runtime/call_sites.h"
#include "runtime/errors.h"
#include "runtime/os.h"
#include "runtime/status.h"

namespace tonerom {

inline constexpr std::string_view kOriginLine = "  ORG 0000H";
inline constexpr std::string_view kEndLine = "  END";

// "  DB ", sixteen three-character fields with a separator each, a blank, up to eight digits.
inline constexpr std::size_t kMaxDbLineLength = 5 + kValuesPerLine * 4 + 1 + 8;

using LineValues = std::span<const std::uint8_t, kValuesPerLine>;

// A DB line composed in place, so that the run needs no allocation per line.
// `chars` is filled by composeDbLine up to `length`: zeroing it first would cost a memset a line.
struct DbLineText {  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::array<char, kMaxDbLineLength> chars;
  std::size_t length = 0;
  std::string_view view() const { return {chars.data(), length}; }
};

// "  DB   0,  1,...,255; 1FF0": the values right-aligned in three characters, the address in
// uppercase hexadecimal without leading zeros.
DbLineText composeDbLine(LineValues values, std::uint32_t lineAddress);
std::string formatDbLine(LineValues values, std::uint32_t lineAddress);

// "block  1  finished": the number between a sign position and one trailing blank.
std::string formatProgressLine(int blockNumber);

// What a listing must never be written over: the input, and the regular files that standard
// output and standard error go to (the transcript the user asked for).
struct KeptFiles {
  std::optional<os::FileStatus> input;
  std::optional<os::FileStatus> standardOutput;
  std::optional<os::FileStatus> standardError;
};

// Which of the kept files a name reaches.
enum class KeptFile { Input, StandardOutput, StandardError };

// The refusal to write over it, as over a file another program holds.
Failure keptFileRefusal(KeptFile which, Site site, const std::string& name);

// The one listing being written. Lines go through a buffer of 512 bytes that is handed to the
// file system in one write whenever it is full, and what is left at close. A write that fails
// gives the listing up before its failure is returned: nothing more reaches that file.
class BlockListing {
 public:
  explicit BlockListing(os::Env& env) : env_(env) {}
  BlockListing(const BlockListing&) = delete;
  BlockListing& operator=(const BlockListing&) = delete;

  // Creates the file, or empties an existing one: it holds only what this run writes. Never
  // writes through a link: a symbolic link or a file with a second name is replaced by a new
  // file of that name, and the other file keeps its content. A name that is one of the `kept`
  // files is refused before anything is written or emptied, but for a further name of the input
  // while "working.wav" itself names it, which is replaced as the others.
  Status create(const std::string& name, const KeptFiles& kept, Site caller);
  // Appends the text and CR LF.
  Status writeLine(std::string_view text, Site caller);
  // Writes out what is buffered and releases the file, also when that fails. At the ending,
  // whole buffered lines are written out so, without "  END".
  Status close(Site caller);

  bool isOpen() const { return file_.isOpen(); }

 private:
  static constexpr std::size_t kBufferSize = 512;

  // Hands the buffer to the file system; a write that fails or stores fewer bytes than it was
  // handed gives the listing up, and its failure is returned.
  Status writeOutBuffer(Site caller);
  // Discards the buffer and releases the file.
  void giveUp();
  // Numbered while the file is still open, so that it can tell what it is.
  Failure failure(FileOperation operation, int error, Site caller);

  os::Env& env_;
  os::File file_;
  std::string name_;  // for the failures
  std::array<unsigned char, kBufferSize> buffer_{};
  std::size_t buffered_ = 0;
};

}  // namespace tonerom
