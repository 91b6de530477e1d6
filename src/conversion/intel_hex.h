// A block's bytes as Intel HEX, for EPROM programmers that take no plain image: data records of
// 16 bytes at addresses 0000 to 1FF0 and one end-of-file record, each line ended by CR LF as
// the listings are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/blocks.h"

namespace tonerom {

inline constexpr std::size_t kHexRecordValues = 16;
// ":10AAAA00", 32 digits of data, the checksum, CR LF.
inline constexpr std::size_t kHexDataRecordLength = 1 + 2 + 4 + 2 + 2 * kHexRecordValues + 2 + 2;
inline constexpr std::size_t kHexRecordsPerBlock = kPositionsPerBlock / kHexRecordValues;
inline constexpr std::string_view kHexEndRecord = ":00000001FF\r\n";
inline constexpr std::size_t kIntelHexLength =
    kHexRecordsPerBlock * kHexDataRecordLength + kHexEndRecord.size();  // 23053

using BlockBytes = std::span<const std::uint8_t, kPositionsPerBlock>;
using IntelHexText = std::array<char, kIntelHexLength>;

// Composes in place, so that an image is one buffer handed to one write.
void composeIntelHex(BlockBytes bytes, IntelHexText& text);

}  // namespace tonerom
