#include "support/expected_output.h"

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

std::string progressLines(int from, int to) {
  std::string text;
  for (int b = from; b <= to; ++b) text += "block  " + std::to_string(b) + "  finished\r\n";
  return text;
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
