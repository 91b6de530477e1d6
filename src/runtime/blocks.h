// What every run is made of: sixteen blocks of 512 DB lines of 16 values, each block a listing of
// its own. Nothing of it is configurable.
#pragma once

#include <cstdint>

namespace tonerom {

inline constexpr int kBlocksPerRun = 16;
inline constexpr int kLinesPerBlock = 512;
inline constexpr int kValuesPerLine = 16;
inline constexpr std::int32_t kPositionsPerBlock = kLinesPerBlock * kValuesPerLine;
inline constexpr std::int32_t kPositionsPerRun = kBlocksPerRun * kPositionsPerBlock;  // 131072
// What a position outside the window is written as: the mid level of 8-bit unsigned samples.
inline constexpr int kFillValue = 128;

}  // namespace tonerom
