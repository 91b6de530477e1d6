// What the built tool should leave and show, composed here independently of the tool: the
// listings' names and texts, the progress lines, and the pattern of a fatal error report.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace tonerom::testing {

inline constexpr int kPositions = 131072;        // the positions one run reads
inline constexpr int kPositionsPerBlock = 8192;  // the positions of one listing
inline const std::string kKeyPrompt = "Hit any key to return to system";
// Answers that keep every byte, and what a transcript shows of them.
inline const std::string kAnswers = "1\r\n131072\r\n";
inline const std::string kPromptTranscript = "low = 1\r\nhigh = 131072\r\n";
// The line on standard error after a missing working.wav was created.
inline const std::string kCreatedInputNote =
    "tonerom: working.wav did not exist; created it empty: every kept position reads as 0";

// `size` bytes none of which is 128, so that a kept byte never looks like a replaced one, nor 0,
// so that the positions past a short input's end stand out.
std::string distinctBytes(std::size_t size);

// "blck_0.asm" ... "blck_F.asm", "blck_10.asm" ...
std::string listingName(int block);
// The block's image, "blck_0.bin" ... "blck_F.bin", "blck_10.bin" ... for `extension` "bin".
std::string imageName(int block, const std::string& extension);

// The whole listing of a block; `values` holds the value of every position of the run, the
// value of position p at p - 1.
std::string expectedListing(std::span<const int> values, int block);

// "block  N  finished\r\n" for every N from `from` to `to`.
std::string progressLines(int from, int to);

// Where standard error shares the place of the transcript or the screen, the tool's own lines
// ("tonerom: ...", each ended by LF) follow its last line, with a line end of their own first
// where that line was left open. These split them off.
std::string beforeToldLines(const std::string& output);
std::string toldLines(const std::string& output);

// The lines of `text`, each ended by LF (a CR before it stays); text after the last LF fails
// the test.
std::vector<std::string> linesOf(const std::string& text);

// `value` in uppercase hexadecimal, at least `digits` of them, as the checksum sheet shows it.
std::string hex(unsigned value, int digits);

// The lines that name the files to burn after a run with a sheet, composed from the sheet
// `sheet` the run wrote: each chip's image (`extension` "bin" or "hex") with its figures,
// `part` where --chip named one, then the set's line.
std::string burnLinesFrom(const std::string& sheet, const std::string& part = {},
                          const std::string& extension = "bin");

// A regular expression that matches exactly `text`.
std::string quoted(const std::string& text);
// A fatal error report of `message`, at whatever call site.
std::string reportPattern(const std::string& message);

}  // namespace tonerom::testing
