#include "conversion/intel_hex.h"

#include <algorithm>

namespace tonerom {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

char* putByte(char* out, std::uint8_t value) {
  *out++ = kDigits[value >> 4U];
  *out++ = kDigits[value & 0xFU];
  return out;
}

}  // namespace

void composeIntelHex(BlockBytes bytes, IntelHexText& text) {
  char* out = text.data();
  for (std::size_t record = 0; record < kHexRecordsPerBlock; ++record) {
    const std::size_t address = record * kHexRecordValues;
    const auto high = static_cast<std::uint8_t>(address >> 8U);
    const auto low = static_cast<std::uint8_t>(address & 0xFFU);
    // The checksum makes the sum of the record's bytes, itself included, 0 modulo 256.
    unsigned sum = kHexRecordValues + high + low;
    *out++ = ':';
    out = putByte(out, kHexRecordValues);
    out = putByte(out, high);
    out = putByte(out, low);
    out = putByte(out, 0);  // data record
    for (std::size_t i = 0; i < kHexRecordValues; ++i) {
      const std::uint8_t value = bytes[address + i];
      sum += value;
      out = putByte(out, value);
    }
    out = putByte(out, static_cast<std::uint8_t>(-sum & 0xFFU));
    *out++ = '\r';
    *out++ = '\n';
  }
  std::copy(kHexEndRecord.begin(), kHexEndRecord.end(), out);
}

}  // namespace tonerom
