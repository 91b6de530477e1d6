#include "conversion/intel_hex.h"

#include <algorithm>
#include <cassert>

namespace tonerom {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

char* putByte(char* out, std::uint8_t value) {
  *out++ = kDigits[value >> 4U];
  *out++ = kDigits[value & 0xFU];
  return out;
}

// One record; the checksum makes the sum of its bytes, itself included, 0 modulo 256.
char* putRecord(char* out, std::uint16_t address, std::uint8_t type,
                std::span<const std::uint8_t> data) {
  const auto high = static_cast<std::uint8_t>(address >> 8U);
  const auto low = static_cast<std::uint8_t>(address & 0xFFU);
  unsigned sum = data.size() + high + low + type;
  *out++ = ':';
  out = putByte(out, static_cast<std::uint8_t>(data.size()));
  out = putByte(out, high);
  out = putByte(out, low);
  out = putByte(out, type);
  for (const std::uint8_t value : data) {
    sum += value;
    out = putByte(out, value);
  }
  out = putByte(out, static_cast<std::uint8_t>(-sum & 0xFFU));
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

constexpr std::uint8_t kDataRecord = 0;
constexpr std::uint8_t kLinearAddressRecord = 4;

}  // namespace

void composeIntelHexPiece(std::span<const std::uint8_t> bytes, std::size_t offset,
                          std::span<char> text) {
  assert(offset % kHexSegmentBytes == 0 && bytes.size() <= kHexSegmentBytes &&
         bytes.size() % kHexRecordValues == 0 &&
         text.size() == intelHexPieceLength(bytes.size(), offset));
  char* out = text.data();
  if (offset > 0) {
    const auto upper = static_cast<std::uint16_t>(offset / kHexSegmentBytes);
    const std::array<std::uint8_t, 2> value = {static_cast<std::uint8_t>(upper >> 8U),
                                               static_cast<std::uint8_t>(upper & 0xFFU)};
    out = putRecord(out, 0, kLinearAddressRecord, value);
  }
  for (std::size_t address = 0; address < bytes.size(); address += kHexRecordValues) {
    out = putRecord(out, static_cast<std::uint16_t>(address), kDataRecord,
                    bytes.subspan(address, kHexRecordValues));
  }
}

void composeIntelHex(std::span<const std::uint8_t> bytes, std::span<char> text) {
  assert(bytes.size() % kHexRecordValues == 0 && text.size() == intelHexLength(bytes.size()));
  std::size_t at = 0;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kHexSegmentBytes) {
    const auto piece = bytes.subspan(offset, std::min(kHexSegmentBytes, bytes.size() - offset));
    const std::size_t length = intelHexPieceLength(piece.size(), offset);
    composeIntelHexPiece(piece, offset, text.subspan(at, length));
    at += length;
  }
  std::copy(kHexEndRecord.begin(), kHexEndRecord.end(),
            text.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace tonerom
