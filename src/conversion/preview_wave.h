// blck_preview.wav: the bytes the listings hold, in their order, as a sound any player takes,
// so that what will be burnt can be heard before it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tonerom {

inline constexpr std::string_view kPreviewName = "blck_preview.wav";
// The rate of an input without a WAVE header, as a run's bytes are usually played.
inline constexpr std::uint32_t kPreviewDefaultRate = 8000;
inline constexpr std::size_t kWaveHeaderBytes = 44;

// The header of 8-bit unsigned mono PCM at `rate` before `samples` bytes of sound (and the pad
// byte that odd data takes in any RIFF file).
std::array<unsigned char, kWaveHeaderBytes> eightBitMonoWaveHeader(std::uint32_t rate,
                                                                   std::uint32_t samples);

// The whole file: the header and the samples.
std::vector<unsigned char> composePreviewWave(std::span<const std::uint8_t> samples,
                                              std::uint32_t rate);

}  // namespace tonerom
