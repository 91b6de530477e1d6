/*
 * Turns the figures of a set's chips into lines of text, returned rather than printed; the number
 * of chips alone decides between a line for each and one summary, and whether a set line follows.
 */
#include "app/burn_note.h"

#include "conversion/sums.h"
#include "runtime/blocks.h"

namespace tonerom {
namespace {

constexpr std::size_t kChipsNamedOneByOne = 4;

std::string hexDigits(std::uint32_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  // Fills from the right, so leading zeros stay and bits beyond `digits` are dropped: 0x1A2 in 4
  // digits gives "01A2".
  for (int i = digits - 1; i >= 0; --i, value >>= 4U) {
    text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xFU];
  }
  return text;
}

std::string countText(std::size_t count) {
  return count == 16 ? "sixteen" : std::to_string(count);
}

}  // namespace

std::vector<std::string> burnLines(std::span<const ChipFigures> chips, std::string_view part,
                                   std::uint32_t setCrc) {
  std::vector<std::string> lines;
  if (chips.empty()) return lines;
  const std::string named = part.empty() ? "" : std::string(part) + ", ";
  if (chips.size() <= kChipsNamedOneByOne) {
    for (const ChipFigures& chip : chips) {
      lines.push_back("burn " + chip.file + " (" + named + setSizeText(chip.bytes) + ", sum " +
                      hexDigits(chip.sum, 4) + ", CRC-32 " + hexDigits(chip.crc, 8) + ")");
    }
  } else {
    // Only the first chip's size is read, so the line holds only for chips of equal size, passed
    // in file order.
    lines.push_back("burn " + chips.front().file + " ... " + chips.back().file + " (" +
                    countText(chips.size()) + " " + setSizeText(chips.front().bytes) + " images" +
                    (part.empty() ? "" : ", " + std::string(part)) + ")");
  }
  // For a single chip `setCrc` goes unused.
  if (chips.size() >= 2) {
    lines.push_back("set of " + std::to_string(chips.size()) + ", CRC-32 " + hexDigits(setCrc, 8) +
                    "; " + std::string(kSumSheetName) + " holds the figures");
  }
  return lines;
}

}  // namespace tonerom
