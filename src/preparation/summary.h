// What --prepare writes and says: working.wav's samples after the 44-byte header of 8-bit
// unsigned mono PCM, and the summary of what the source was and what became of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "preparation/settings.h"
#include "prepare/prepare_abi.h"
#include "runtime/blocks.h"
#include "runtime/pcm_header.h"

namespace tonerom {

// As many samples as a run converts after the header: 131028.
inline constexpr std::uint32_t kPreparedCapacity =
    static_cast<std::uint32_t>(kPositionsPerRun) - kWaveHeaderBytes;
// As many as the set holds after the header.
constexpr std::uint32_t preparedCapacity(const ChipSet& set) {
  return set.bytes() - static_cast<std::uint32_t>(kWaveHeaderBytes);
}

// The answers that keep exactly the sound data of a file of `samples` samples, as the summary
// tells them and a run that follows --prepare takes them: the first and the last sample.
struct SoundAnswers {
  std::uint32_t low;
  std::uint32_t high;
};
constexpr SoundAnswers soundAnswers(std::uint32_t samples) {
  return {static_cast<std::uint32_t>(kWaveHeaderBytes) + 1,
          static_cast<std::uint32_t>(kWaveHeaderBytes) + samples};
}

// The size of working.wav holding `samples` samples: the header, the samples and the pad byte
// that odd data takes.
constexpr std::uint64_t preparedFileBytes(std::uint32_t samples) {
  return kWaveHeaderBytes + samples + samples % 2;
}

// The warning of channels that cancel in the mix, without "tonerom: " and the last line end:
// how far the mix lies below what unrelated channels of their levels would give, and the
// loudest channel to take alone.
std::string cancellationLines(std::string_view source, const ToneromPrepareOutcome& outcome);

// Lines ended by LF, as the other options' answers; `source` as the operator gave it, `level`
// as it asked for it; `replacedEmpty` when an empty working.wav was replaced without --force.
std::string preparedSummary(std::string_view source, const ToneromPrepareOutcome& outcome,
                            Level level, bool replacedEmpty = false, const FilledSet& filled = {});

}  // namespace tonerom
