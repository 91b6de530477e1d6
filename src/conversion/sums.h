// The checksum sheet, blck_sums.txt: what a programmer should show for each chip it wrote or
// read back, the 16-bit sum of its bytes and their CRC-32, and the same over the whole set.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/directory_names.h"

namespace tonerom {

// One chip's image, as the sheet gives its figures.
struct ChipFigures {
  std::string file;  // "chip_0.bin"
  std::uint32_t bytes = 0;
  std::uint16_t sum = 0;  // the 16-bit sum
  std::uint32_t crc = 0;  // the CRC-32
};

// Sums as programmers show them, over bytes that may come in pieces.
class ChipSums {
 public:
  void add(std::span<const std::uint8_t> bytes);
  // The sums of these bytes followed by `next`'s, without reading them again.
  void append(const ChipSums& next);

  std::uint64_t size() const { return size_; }
  // The bytes' sum modulo 65536.
  std::uint16_t sum16() const { return sum_; }
  // The CRC-32 of the bytes (the reflected polynomial 0xEDB88320, starting from and ended with
  // all ones), as zlib and the crc32 command give it.
  std::uint32_t crc32() const { return ~crc_; }

 private:
  std::uint64_t size_ = 0;
  std::uint16_t sum_ = 0;
  std::uint32_t crc_ = 0xFFFFFFFFU;
};

// The sheet, line by line: "blck_0 8192 3F00 1A2B3C4D" for each chip, then "set" and the same
// over all of them in their order. LF line ends.
class SumSheet {
 public:
  void addChip(std::string_view name, std::span<const std::uint8_t> bytes);
  // A chip whose sums are already made.
  void addChip(std::string_view name, const ChipSums& chip);
  std::string text() const;

 private:
  std::string lines_;
  ChipSums set_;
};

}  // namespace tonerom
