// From decoded sound to 8-bit unsigned samples: the channel mix, the fade at a cut, the peak for
// normalizing and the dithered reduction. Pure: the decoding around it lives in prepare.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace tonerom::prepare {

// The level of silence in 8-bit unsigned samples, and the steps from it to full scale.
inline constexpr int kSilence = 128;
inline constexpr float kStepsToFullScale = 127.0F;

// Triangular noise of one step's width each way, the sum of two uniform values of half a step,
// from a fixed seed: the same source gives the same bytes on every run.
class DitherNoise {
 public:
  float next() { return uniformHalfStep() + uniformHalfStep(); }

 private:
  // xorshift32: small, fast, and the same on every machine.
  std::uint32_t nextWord() {
    state_ ^= state_ << 13U;
    state_ ^= state_ >> 17U;
    state_ ^= state_ << 5U;
    return state_;
  }
  // -0.5 <= value < 0.5, from the top 24 bits, which a float holds exactly.
  float uniformHalfStep() {
    return static_cast<float>(nextWord() >> 8U) * (1.0F / 16777216.0F) - 0.5F;
  }

  std::uint32_t state_ = 0x2545F491U;
};

// The mean of each frame's channels, interleaved float or 16-bit samples in, one float out per
// frame; 16-bit full scale is 1.0.
void mixToMono(std::span<const float> interleaved, int channels, std::span<float> mono);
void mixToMono(std::span<const std::int16_t> interleaved, int channels, std::span<float> mono);

// The largest magnitude.
float peakOf(std::span<const float> sound);

// A linear fade to silence over the last `length` samples: the last one is silence itself.
void fadeOut(std::span<float> sound, std::size_t length);
void fadeOut(std::span<unsigned char> samples, std::size_t length);

// +-1.0 times `gain` to +-127 steps around 128 with the noise added, rounded to the nearest step
// and held within 0..255. Exact silence stays 128, so a fade ends on the fill level of the
// listings. Returns how many samples lay beyond full scale before the noise.
std::uint64_t reduceToBytes(std::span<const float> sound, float gain, DitherNoise& noise,
                            std::span<unsigned char> samples);

}  // namespace tonerom::prepare
