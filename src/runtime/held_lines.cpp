/*
 * Gathers error lines in one process-wide buffer and writes them out together later. Adding a line
 * fills the bytes past the published length and stores the new length last. The final write uses
 * the noted end of the transcript to decide whether a separating line end is needed, then resets
 * both.
 */
#include "runtime/held_lines.h"

#include <sys/sysmacros.h>

#include <algorithm>

#include "runtime/standard_output.h"

namespace tonerom {
namespace {

constexpr std::string_view kCut = "...";

HeldErrorLines held;

}  // namespace

bool sameDestination(const os::FileStatus& output, const os::FileStatus& error) {
  using Kind = os::FileStatus::Kind;
  // Two nodes can name one terminal under different inodes, so the device number decides; a device
  // never matches a file or pipe.
  if (output.kind == Kind::CharacterDevice || error.kind == Kind::CharacterDevice) {
    return output.kind == error.kind && output.specialDevice == error.specialDevice;
  }
  return output.sameFileAs(error);
}

std::uint64_t controllingTerminalAlias() {
  return makedev(5, 0);
}

bool LineStore::add(std::initializer_list<LinePart> parts) {
  const std::size_t start = length_.load();
  // Room for this line: its own limit, or what is left, with the line end.
  const std::size_t room = std::min(kHeldLineCapacity, bytes_.size() - start);
  // Even a fully cut line needs four bytes, the dots and LF.
  if (room < kCut.size() + 1) return false;
  std::size_t length = 0;
  bool cut = false;
  auto put = [&](std::string_view part) {
    for (const char c : part) {
      // The last byte stays reserved for LF.
      if (length == room - 1) {
        cut = true;
        return;
      }
      bytes_[start + length++] = c;
    }
  };
  put("tonerom: ");
  const ShownNameSink sink(put);
  for (const LinePart& part : parts) part.putTo(sink);
  if (cut) {
    // With room 10, length drops from 9 to 6: six bytes of text, three dots, LF.
    length = room - 1 - kCut.size();
    // Not inside a character of several bytes.
    while (length > 0 && (static_cast<unsigned char>(bytes_[start + length]) & 0xC0U) == 0x80U) {
      --length;
    }
    std::copy(kCut.begin(), kCut.end(),
              bytes_.begin() + static_cast<std::ptrdiff_t>(start + length));
    length += kCut.size();
  }
  bytes_[start + length++] = '\n';
  length_.store(start + length);
  return true;
}

HeldErrorLines& heldErrorLines() {
  return held;
}

void noteTranscriptEnd(std::string_view written) {
  // An empty write leaves the line as it was.
  if (!written.empty()) held.lineOpen.store(written.back() != '\n');
}

void writeHeldErrorLines(os::Env& env) {
  held.holding.store(false);
  const std::string_view text = held.lines.text();
  if (!text.empty()) {
    if (held.lineOpen.load()) (void)writeAll(env.standard(os::kStandardError), "\n");
    (void)writeAll(env.standard(os::kStandardError), text);
  }
  // A second call then writes nothing twice.
  held.lines.clear();
  held.lineOpen.store(false);
}

}  // namespace tonerom
