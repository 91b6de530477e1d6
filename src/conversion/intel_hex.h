// Bytes as Intel HEX, for EPROM programmers that take no plain image: data records of 16 bytes
// from address 0 on and one end-of-file record, each line ended by CR LF as the listings are.
// Past 64 KiB an extended linear address record before each further 64 KiB gives the upper
// half of the addresses; an image of 64 KiB or less has none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/blocks.h"

namespace tonerom {

inline constexpr std::size_t kHexRecordValues = 16;
// ":10AAAA00", 32 digits of data, the checksum, CR LF.
inline constexpr std::size_t kHexDataRecordLength = 1 + 2 + 4 + 2 + 2 * kHexRecordValues + 2 + 2;
// ":02000004", the upper address, the checksum, CR LF.
inline constexpr std::size_t kHexAddressRecordLength = 1 + 2 + 4 + 2 + 4 + 2 + 2;
inline constexpr std::size_t kHexSegmentBytes = 0x10000;
inline constexpr std::string_view kHexEndRecord = ":00000001FF\r\n";

// The length of the text for `bytes` bytes, a multiple of 16.
constexpr std::size_t intelHexLength(std::size_t bytes) {
  const std::size_t segments = (bytes + kHexSegmentBytes - 1) / kHexSegmentBytes;
  return bytes / kHexRecordValues * kHexDataRecordLength +
         (segments > 1 ? segments - 1 : 0) * kHexAddressRecordLength + kHexEndRecord.size();
}

inline constexpr std::size_t kHexRecordsPerBlock = kPositionsPerBlock / kHexRecordValues;
inline constexpr std::size_t kIntelHexLength = intelHexLength(kPositionsPerBlock);  // 23053

// Composes the image a 64 KiB piece at a time into `piece`, reused, and hands each on to `each`,
// the end record with the last: a set holds up to 8 MiB, and a chip of 64 KiB or less is one
// piece. Stops after a piece `each` refuses (false).
void composeIntelHexPieces(std::span<const std::uint8_t> bytes, std::vector<char>& piece,
                           const std::function<bool(std::span<const char>)>& each);

using BlockBytes = std::span<const std::uint8_t, kPositionsPerBlock>;
using IntelHexText = std::array<char, kIntelHexLength>;

// The whole image in one buffer. `text` holds intelHexLength(bytes.size()) characters.
void composeIntelHex(std::span<const std::uint8_t> bytes, std::span<char> text);
inline void composeIntelHex(BlockBytes bytes, IntelHexText& text) {
  composeIntelHex(std::span<const std::uint8_t>(bytes), std::span<char>(text));
}

}  // namespace tonerom
