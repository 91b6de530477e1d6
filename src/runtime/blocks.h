// What every run is made of: blocks of 512 DB lines of 16 values, each block a listing of its
// own, as many as the set of chips holds: sixteen for the 131072 bytes a run converts unless
// it is told of larger chips.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace tonerom {

inline constexpr int kBlocksPerRun = 16;  // of the set a run converts unless told otherwise
inline constexpr int kLinesPerBlock = 512;
inline constexpr int kValuesPerLine = 16;
inline constexpr std::int32_t kPositionsPerBlock = kLinesPerBlock * kValuesPerLine;
inline constexpr std::int32_t kPositionsPerRun = kBlocksPerRun * kPositionsPerBlock;  // 131072
// What a position outside the window is written as: the mid level of 8-bit unsigned samples.
inline constexpr int kFillValue = 128;

// The largest set: positions stay below 2^24, exact as floats.
inline constexpr std::uint32_t kLargestSet = 8U * 1024U * 1024U;
inline constexpr int kMostBlocks = static_cast<int>(kLargestSet / kPositionsPerBlock);  // 1024

// The chips the run's bytes go to: `chips` of `chipBytes` each, a whole number of blocks.
struct ChipSet {
  std::uint32_t chipBytes = static_cast<std::uint32_t>(kPositionsPerBlock);
  std::uint32_t chips = kBlocksPerRun;

  constexpr std::uint32_t bytes() const { return chipBytes * chips; }
  constexpr int blocks() const { return static_cast<int>(bytes() / kPositionsPerBlock); }
  constexpr bool operator==(const ChipSet&) const = default;
};

// The EPROM of each size from 8 KiB to 1 MiB, the part a set is told in.
inline constexpr std::array<std::string_view, 8> kEpromsBySize = {
    "27C64", "27C128", "27C256", "27C512", "27C010", "27C020", "27C040", "27C080"};
inline constexpr std::string_view epromOfSize(std::uint32_t chipBytes) {
  const int index = std::countr_zero(chipBytes) - std::countr_zero(std::uint32_t{8192});
  return std::has_single_bit(chipBytes) && index >= 0 && index < 8
             ? kEpromsBySize[static_cast<std::size_t>(index)]
             : std::string_view();
}

// "one", "two" ... "sixteen", then digits.
inline std::string countWord(std::uint32_t count) {
  constexpr std::array<std::string_view, 17> kWords = {
      "no",   "one", "two",    "three",  "four",     "five",     "six",     "seven",  "eight",
      "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen"};
  if (count < kWords.size()) return std::string(kWords[count]);
  return std::to_string(count);
}

// "512 KiB", "1 MiB", "1.5 MiB".
inline std::string setSizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes < kMiB) return std::to_string(bytes / 1024) + " KiB";
  std::string text = std::to_string(bytes / kMiB);
  // Sets are whole quarters of a MiB beyond 1 MiB.
  const std::uint64_t hundredths = bytes % kMiB * 100 / kMiB;
  if (hundredths != 0) {
    text += '.';
    text += static_cast<char>('0' + hundredths / 10);
    if (hundredths % 10 != 0) text += static_cast<char>('0' + hundredths % 10);
  }
  return text + " MiB";
}

// "one 27C040 (512 KiB)", "four 128 KiB chips (512 KiB)", for the summary; the part's name as
// given, or the size.
inline std::string describeSet(const ChipSet& set, std::string_view partName) {
  const std::string total = " (" + setSizeText(set.bytes()) + ")";
  if (!partName.empty()) return countWord(set.chips) + " " + std::string(partName) + total;
  return countWord(set.chips) + (set.chips == 1 ? " chip of " : " chips of ") +
         setSizeText(set.chipBytes) + (set.chips == 1 ? "" : total);
}

}  // namespace tonerom
