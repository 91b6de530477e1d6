#include "support/expected_output.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace tonerom::testing {

std::string listingName(int block) {
  return "blck_" + std::string(1, "0123456789ABCDEF"[block]) + ".asm";
}

std::string expectedListing(std::span<const int> values, int block) {
  std::string text = "  ORG 0000H\r\n";
  char line[128];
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
    int value = static_cast<int>((i * 37 + 11) % 255) + 1;
    if (value == 128) value = 127;
    bytes[i] = static_cast<char>(value);
  }
  return bytes;
}

}  // namespace tonerom::testing
