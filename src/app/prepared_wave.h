// What --prepare writes and says: the 44-byte header of 8-bit unsigned mono PCM before the
// samples, and the summary of what the source was and what became of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/options.h"
#include "prepare/prepare_abi.h"
#include "runtime/blocks.h"

namespace tonerom {

inline constexpr std::size_t kWaveHeaderSize = 44;
// As many samples as a run converts after the header: 131028.
inline constexpr std::uint32_t kPreparedCapacity =
    static_cast<std::uint32_t>(kPositionsPerRun) - kWaveHeaderSize;

std::array<unsigned char, kWaveHeaderSize> preparedWaveHeader(std::uint32_t rate,
                                                              std::uint32_t samples);

// Lines ended by LF, as the other options' answers; `source` as the operator gave it, `line`
// for what it asked of the level.
std::string preparedSummary(std::string_view source, const ToneromPrepareOutcome& outcome,
                            const CommandLine& line);

}  // namespace tonerom
