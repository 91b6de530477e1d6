// The 44-byte header of 8-bit unsigned mono PCM in a RIFF WAVE file: what --prepare writes
// before working.wav's samples and a run before the preview's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tonerom {

inline constexpr std::size_t kWaveHeaderBytes = 44;

// The header at `rate` before `samples` bytes of sound (and the pad byte that odd data takes in
// any RIFF file).
std::array<unsigned char, kWaveHeaderBytes> eightBitMonoWaveHeader(std::uint32_t rate,
                                                                   std::uint32_t samples);

}  // namespace tonerom
