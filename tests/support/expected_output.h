// What the built tool should leave and show, composed here independently of the tool: the
// listings' names and texts, the progress lines, and the pattern of a fatal error report.
#pragma once

#include <span>
#include <string>

namespace tonerom::testing {

inline constexpr int kPositions = 131072;        // the positions one run reads
inline constexpr int kPositionsPerBlock = 8192;  // the positions of one listing
inline const std::string kKeyPrompt = "Hit any key to return to system";

// "blck_0.asm" ... "blck_F.asm".
std::string listingName(int block);

// The whole listing of a block; `values` holds the value of every position of the run, the
// value of position p at p - 1.
std::string expectedListing(std::span<const int> values, int block);

// "block  N  finished\r\n" for every N from `from` to `to`.
std::string progressLines(int from, int to);

// A regular expression that matches exactly `text`.
std::string quoted(const std::string& text);
// A fatal error report of `message`, at whatever call site.
std::string reportPattern(const std::string& message);

}  // namespace tonerom::testing
