/*
 * Folds bytes into a size, a 16-bit sum and a CRC-32 and formats them as sheet lines; each chip
 * starts afresh while the set's sums run on, so the order of addChip calls decides the set's CRC.
 */
#include "conversion/sums.h"

#include <array>
#include <cstdio>

namespace tonerom {
namespace {

constexpr std::array<std::uint32_t, 256> crcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    std::uint32_t value = n;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1U) != 0 ? 0xEDB88320U ^ (value >> 1U) : value >> 1U;
    table[n] = value;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = crcTable();

std::string line(std::string_view name, const ChipSums& sums) {
  // Holds the longest tail, 36 characters and the terminator: 20 decimal digits, 4 and 8
  // hexadecimal ones, three blanks and LF.
  std::array<char, 64> tail{};
  const int length = std::snprintf(
      tail.data(), tail.size(), " %llu %04X %08X\n", static_cast<unsigned long long>(sums.size()),
      static_cast<unsigned>(sums.sum16()), static_cast<unsigned>(sums.crc32()));
  return std::string(name) + std::string(tail.data(), static_cast<std::size_t>(length));
}

}  // namespace

void ChipSums::add(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = crc_;
  // Wider than the field, and a wrap keeps the low 16 bits right: 0xFFFF plus 2 is stored as 1.
  unsigned sum = sum_;
  for (const std::uint8_t byte : bytes) {
    crc = kCrcTable[(crc ^ byte) & 0xFFU] ^ (crc >> 8U);
    sum += byte;
  }
  // Stored uninverted, so that the next piece continues from it.
  crc_ = crc;
  sum_ = static_cast<std::uint16_t>(sum & 0xFFFFU);
  size_ += bytes.size();
}

void SumSheet::addChip(std::string_view name, std::span<const std::uint8_t> bytes) {
  ChipSums chip;
  chip.add(bytes);
  set_.add(bytes);
  lines_ += line(name, chip);
}

std::string SumSheet::text() const {
  return lines_ + line("set", set_);
}

}  // namespace tonerom
