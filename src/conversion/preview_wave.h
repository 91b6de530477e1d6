// blck_preview.wav: the bytes the listings hold, in their order, as a sound any player takes,
// so that what will be burnt can be heard before it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/directory_names.h"
#include "runtime/pcm_header.h"

namespace tonerom {

// The rate of an input without a WAVE header, as a run's bytes are usually played.
inline constexpr std::uint32_t kPreviewDefaultRate = 8000;
// The whole file: the header and the samples.
std::vector<unsigned char> composePreviewWave(std::span<const std::uint8_t> samples,
                                              std::uint32_t rate);

}  // namespace tonerom
