/*
 * Builds, with plain string work, the text that tests compare with the tool's files and output,
 * and splits captured output into parts. Listings, names and progress lines come from the
 * arguments alone; the burn lines are derived from a checksum sheet passed in as text. Told lines
 * are found by one backward scan that both splitting functions share, so their results meet at the
 * same offset. No state is kept between calls.
 */
#include "support/expected_output.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace tonerom::testing {

std::string listingName(int block) {
  char name[32];
  (void)std::snprintf(name, sizeof name, "blck_%X.asm", static_cast<unsigned>(block));
  return name;
}

std::string imageName(int block, const std::string& extension) {
  char name[32];
  (void)std::snprintf(name, sizeof name, "blck_%X.", static_cast<unsigned>(block));
  return name + extension;
}

std::string expectedListing(std::span<const int> values, int block) {
  std::string text = "  ORG 0000H\r\n";
  char line[128];
  // `first` counts from 0 over the whole run, so block 1 covers indexes 8192 to 16383 in 512 rows
  // and its first row ends in "; 2000". `values` must reach the end of the block, since the span
  // is indexed unchecked.
  for (int first = block * kPositionsPerBlock; first < (block + 1) * kPositionsPerBlock;
       first += 16) {
    int n = std::snprintf(line, sizeof line, "  DB ");
    for (int i = 0; i < 16; ++i) {
      n += std::snprintf(line + n, sizeof line - n, i == 0 ? "%3d" : ",%3d", values[first + i]);
    }
    std::snprintf(line + n, sizeof line - n, "; %X\r\n", first);
    text += line;
  }
  return text + "  END\r\n";
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // Holds for empty text too. The check doesn't stop the test, and an unended tail is left out of
  // the result.
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

std::string hex(unsigned value, int digits) {
  char text[16];
  (void)std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string progressLines(int from, int to) {
  std::string text;
  for (int b = from; b <= to; ++b) text += "block  " + std::to_string(b) + "  finished\r\n";
  return text;
}

namespace {

// Where the tool's own lines begin: the first line of the run of them that ends the output.
std::size_t toldLinesStart(const std::string& output) {
  std::size_t start = output.size();
  // A line at a time backwards, while the line that ends at `start` is one of them.
  while (start > 1 && output[start - 1] == '\n') {
    // Searching from `start - 2` steps over the LF that ends the line under test; the loop's
    // `start > 1` keeps that from wrapping below zero.
    const std::size_t previousEnd = output.rfind('\n', start - 2);
    const std::size_t from = previousEnd == std::string::npos ? 0 : previousEnd + 1;
    if (output.compare(from, 9, "tonerom: ") != 0) break;
    start = from;
  }
  return start;
}

}  // namespace

std::string beforeToldLines(const std::string& output) {
  const std::size_t start = toldLinesStart(output);
  std::string before = output.substr(0, start);
  // The line end that only opens the first of them.
  if (start < output.size() && before.ends_with("\n") && !before.ends_with("\r\n")) {
    // A bare LF goes, a CRLF stays: "a\ntonerom: x\n" gives "a", while "a\r\ntonerom: x\n" gives
    // "a\r\n".
    before.pop_back();
  }
  return before;
}

std::string toldLines(const std::string& output) {
  return output.substr(toldLinesStart(output));
}

std::string quoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ') out += '\\';
    out += c;
  }
  return out;
}

std::string reportPattern(const std::string& message) {
  return quoted("\r\n" + message + " in module TONEROM  at address ") + "[0-9A-F]{4}:[0-9A-F]{4}" +
         quoted("\r\n");
}

std::string distinctBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // 37 and 255 share no factor, so the values run through 1 to 255 before repeating; index 0
    // gives 12. Index 203 gives 128, which becomes 127, so 127 turns up twice in each cycle.
    int value = static_cast<int>((i * 37 + 11) % 255) + 1;
    if (value == 128) value = 127;
    bytes[i] = static_cast<char>(value);
  }
  return bytes;
}

std::string burnLinesFrom(const std::string& sheet, const std::string& part,
                          const std::string& extension) {
  struct Chip {
    std::string name, size, sum, crc;
  };
  std::vector<Chip> chips;
  std::string setCrc;
  std::istringstream lines(sheet);
  // Reading stops at the first row without four fields.
  for (Chip chip; lines >> chip.name >> chip.size >> chip.sum >> chip.crc;) {
    if (chip.name == "set") {
      setCrc = chip.crc;
    } else {
      chips.push_back(chip);
    }
  }
  const auto size = [](const std::string& bytes) {
    const unsigned long count = std::stoul(bytes);
    // Only whole mebibytes are shown as MiB: 1048576 gives "1 MiB", 1572864 gives "1536 KiB".
    return count >= (1UL << 20) && count % (1UL << 20) == 0 ? std::to_string(count >> 20) + " MiB"
                                                            : std::to_string(count / 1024) + " KiB";
  };
  std::string text;
  const std::string dot = "." + extension;
  if (chips.size() <= 4) {
    for (const Chip& chip : chips) {
      text += "tonerom: burn " + chip.name + dot + " (" + (part.empty() ? "" : part + ", ") +
              size(chip.size) + ", sum " + chip.sum + ", CRC-32 " + chip.crc + ")\n";
    }
  } else {
    // With five chips or more, one line names the first and last and gives the first one's size
    // for all.
    text += "tonerom: burn " + chips.front().name + dot + " ... " + chips.back().name + dot + " (" +
            (chips.size() == 16 ? "sixteen" : std::to_string(chips.size())) + " " +
            size(chips.front().size) + " images" + (part.empty() ? "" : ", " + part) + ")\n";
  }
  if (chips.size() >= 2) {
    text += "tonerom: set of " + std::to_string(chips.size()) + ", CRC-32 " + setCrc +
            "; blck_sums.txt holds the figures\n";
  }
  return text;
}

}  // namespace tonerom::testing
