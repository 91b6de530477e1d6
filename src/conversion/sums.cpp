#include "conversion/sums.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace tonerom {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320U;

// Table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are taken in
// one step of eight look-ups.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables crcTables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t value = n;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1U) != 0 ? kPolynomial ^ (value >> 1U) : value >> 1U;
    tables[0][n] = value;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t n = 0; n < 256; ++n) {
      const std::uint32_t before = tables[k - 1][n];
      tables[k][n] = (before >> 8U) ^ tables[0][before & 0xFFU];
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = crcTables();

// The product of two polynomials modulo the CRC's, both bit-reflected (x^0 the top bit).
constexpr std::uint32_t multiplyModulo(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 1U << 31U; bit != 0 && a != 0; bit >>= 1U) {
    if ((a & bit) != 0) {
      product ^= b;
      a ^= bit;
    }
    b = (b & 1U) != 0 ? (b >> 1U) ^ kPolynomial : b >> 1U;
  }
  return product;
}

// x^(2^k) modulo the CRC's polynomial, for k from 0; x^(2^32) is x again, so 32 are all.
constexpr auto kPowersOfTwo = [] {
  std::array<std::uint32_t, 32> powers{};
  std::uint32_t power = 1U << 30U;  // x^1
  for (auto& each : powers) {
    each = power;
    power = multiplyModulo(power, power);
  }
  return powers;
}();

// x^(8 * bytes): what appending that many bytes does to the CRC that went before them.
std::uint32_t shiftOf(std::uint64_t bytes) {
  std::uint32_t shift = 1U << 31U;  // x^0
  for (std::size_t k = 3; bytes != 0; bytes >>= 1U, ++k) {
    if ((bytes & 1U) != 0) shift = multiplyModulo(kPowersOfTwo[k % kPowersOfTwo.size()], shift);
  }
  return shift;
}

std::uint32_t loadLittle(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
  return value;
}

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
  unsigned sum = sum_;
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  const auto& t = kCrcTables;
  for (; left >= 8; left -= 8, at += 8) {
    const std::uint32_t low = loadLittle(at) ^ crc;
    const std::uint32_t high = loadLittle(at + 4);
    crc = t[7][low & 0xFFU] ^ t[6][(low >> 8U) & 0xFFU] ^ t[5][(low >> 16U) & 0xFFU] ^
          t[4][low >> 24U] ^ t[3][high & 0xFFU] ^ t[2][(high >> 8U) & 0xFFU] ^
          t[1][(high >> 16U) & 0xFFU] ^ t[0][high >> 24U];
    for (std::size_t i = 0; i < 8; ++i) sum += at[i];
  }
  for (; left != 0; --left, ++at) {
    crc = t[0][(crc ^ *at) & 0xFFU] ^ (crc >> 8U);
    sum += *at;
  }
  crc_ = crc;
  sum_ = static_cast<std::uint16_t>(sum & 0xFFFFU);
  size_ += bytes.size();
}

void ChipSums::append(const ChipSums& next) {
  crc_ = ~(multiplyModulo(shiftOf(next.size_), crc32()) ^ next.crc32());
  sum_ = static_cast<std::uint16_t>((sum_ + next.sum_) & 0xFFFFU);
  size_ += next.size_;
}

void SumSheet::addChip(std::string_view name, std::span<const std::uint8_t> bytes) {
  ChipSums chip;
  chip.add(bytes);
  addChip(name, chip);
}

void SumSheet::addChip(std::string_view name, const ChipSums& chip) {
  set_.append(chip);
  lines_ += line(name, chip);
}

std::string SumSheet::text() const {
  return lines_ + line("set", set_);
}

}  // namespace tonerom
