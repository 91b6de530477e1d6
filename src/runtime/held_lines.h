// The tool's own lines on standard error (a created input, a failure's reason, a note on the
// input) while a run's transcript goes to the same file, pipe or terminal: there they would
// land inside the transcript or the screen, so they are held and written after its last line.
// Held in a fixed buffer, so that an ending out of memory still has them.
#pragma once

#include <linux/limits.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "runtime/os.h"
#include "runtime/shown_name.h"

namespace tonerom {

// Room for a line naming two files and a reason; a longer line is cut with "...".
inline constexpr std::size_t kHeldLineCapacity = 2 * PATH_MAX + 200;
// A created input or a note on it, the window's two lines, the erased rest, what was removed
// and left of an earlier set, the files to burn and the set's line, a failure and the closes
// that fail after it: fourteen, each as long as a line may be, and room to spare.
inline constexpr std::size_t kHeldLineCount = 16;

// Whether writing to `error` reaches what writing to `output` reaches: the same file or pipe
// (device and inode), or the same terminal, known by the device it is. The caller has put the
// terminal that /dev/tty names into `specialDevice` of a descriptor open on /dev/tty.
bool sameDestination(const os::FileStatus& output, const os::FileStatus& error);

// The device number of /dev/tty, which stands for the controlling terminal of whoever opens it.
std::uint64_t controllingTerminalAlias();

// Lines in a fixed buffer, each "tonerom: ", its parts and LF. A line is visible to `text()`
// only once complete, so that a signal handler reading it sees whole lines.
class LineStore {
 public:
  // False when not even a cut line fits any more.
  bool add(std::initializer_list<LinePart> parts);
  std::string_view text() const { return {bytes_.data(), length_.load()}; }
  void clear() { length_.store(0); }

 private:
  std::array<char, kHeldLineCapacity * kHeldLineCount> bytes_{};
  std::atomic<std::size_t> length_{0};
};

// What the run, writeErrorLine and the signal handlers share of the held lines, one for the
// process where the handlers reach it: the lines; whether they are held now, from start-up to
// the ending of a run whose standard error shares its transcript's place (set and cleared
// through the run's Session); and whether the transcript's last line is still open (what
// standard output took last, the prompts drawn on the screen included, ended in no line end),
// so that the first held line starts a line of its own.
struct HeldErrorLines {
  LineStore lines;
  std::atomic<bool> holding{false};
  std::atomic<bool> lineOpen{false};
};
HeldErrorLines& heldErrorLines();

void noteTranscriptEnd(std::string_view written);

// Writes what is held to standard error and stops holding. After the transcript's last line,
// with the terminal put back.
void writeHeldErrorLines(os::Env& env);

}  // namespace tonerom
