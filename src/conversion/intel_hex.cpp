/*
 * Turns bytes into Intel HEX text by appending fixed-length records through a moving output
 * pointer. composeIntelHexPieces cuts the input at 64 KiB boundaries, sizes the caller's buffer
 * for each piece before filling it, and passes it on in order. The whole-text version runs the
 * same loop and joins the pieces, so both give identical characters.
 */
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
  // Summed in a wide unsigned, as only the low eight bits matter at the end.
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
  // Negating modulo 256 gives the checksum: length 2, type 4 and data 00 01 sum to 7, so F9 is
  // written.
  out = putByte(out, static_cast<std::uint8_t>(-sum & 0xFFU));
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

constexpr std::uint8_t kDataRecord = 0;
constexpr std::uint8_t kLinearAddressRecord = 4;

// The records of the piece of an image that starts at `offset`, a multiple of 64 KiB, and holds
// at most 64 KiB: the extended linear address record unless it is the first piece, then its
// data records.
constexpr std::size_t intelHexPieceLength(std::size_t bytes, std::size_t offset) {
  // Must match what composeIntelHexPiece writes, as the buffer is sized from it: 32 bytes at
  // offset 0x10000 take 2 * 45 + 17 = 107 characters.
  return bytes / kHexRecordValues * kHexDataRecordLength +
         (offset > 0 ? kHexAddressRecordLength : 0);
}

char* composeIntelHexPiece(std::span<const std::uint8_t> bytes, std::size_t offset, char* out) {
  assert(offset % kHexSegmentBytes == 0 && bytes.size() <= kHexSegmentBytes &&
         bytes.size() % kHexRecordValues == 0);
  if (offset > 0) {
    const auto upper = static_cast<std::uint16_t>(offset / kHexSegmentBytes);
    const std::array<std::uint8_t, 2> value = {static_cast<std::uint8_t>(upper >> 8U),
                                               static_cast<std::uint8_t>(upper & 0xFFU)};
    out = putRecord(out, 0, kLinearAddressRecord, value);
  }
  for (std::size_t address = 0; address < bytes.size(); address += kHexRecordValues) {
    // Addresses restart at 0 in each piece and reach at most FFF0, so the cast loses nothing.
    out = putRecord(out, static_cast<std::uint16_t>(address), kDataRecord,
                    bytes.subspan(address, kHexRecordValues));
  }
  return out;
}

}  // namespace

void composeIntelHexPieces(std::span<const std::uint8_t> bytes, std::vector<char>& piece,
                           const std::function<bool(std::span<const char>)>& each) {
  assert(bytes.size() % kHexRecordValues == 0);
  // An empty image is its end record alone.
  for (std::size_t offset = 0;; offset += kHexSegmentBytes) {
    const auto data = bytes.subspan(offset, std::min(kHexSegmentBytes, bytes.size() - offset));
    const std::size_t length = intelHexPieceLength(data.size(), offset);
    // An image of exactly 64 KiB is already last at offset 0, so no empty piece with an address
    // record follows.
    const bool last = offset + data.size() == bytes.size();
    piece.resize(length + (last ? kHexEndRecord.size() : 0));
    char* const end = composeIntelHexPiece(data, offset, piece.data());
    assert(end == piece.data() + length);
    if (last) std::copy(kHexEndRecord.begin(), kHexEndRecord.end(), end);
    // When `each` returns false before the last piece, the end record is never composed.
    if (!each(piece) || last) return;
  }
}

void composeIntelHex(std::span<const std::uint8_t> bytes, std::span<char> text) {
  assert(text.size() == intelHexLength(bytes.size()));
  std::vector<char> piece;
  // Carries the write position from one piece to the next.
  auto at = text.begin();
  composeIntelHexPieces(bytes, piece, [&](std::span<const char> composed) {
    at = std::copy(composed.begin(), composed.end(), at);
    return true;
  });
}

}  // namespace tonerom
