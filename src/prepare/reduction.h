// From decoded sound to 8-bit unsigned samples: the channel mix, the fade at a cut, the peak for
// normalizing and the dithered reduction. Pure: the decoding around it lives in prepare.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "prepare/dynamics.h"

namespace tonerom::prepare {

// The level of silence in 8-bit unsigned samples, and the steps from it to full scale.
inline constexpr int kSilence = 128;
inline constexpr float kStepsToFullScale = 127.0F;

// Triangular noise of one step's width each way, the sum of two uniform values of half a step,
// from a fixed seed: the same source gives the same bytes on every run.
class DitherNoise {
 public:
  // The next values, taken from eight generators in turn: independent of each other, so that
  // their steps run side by side. The sequence does not depend on how it is asked for.
  void fill(std::span<float> values) {
    std::size_t i = 0;
    // One at a time up to the first lane, then a value from each at a time.
    for (; i < values.size() && lane_ != 0; ++i) values[i] = nextOne();
    std::array<std::uint32_t, kLanes> states = states_;
    for (; i + kLanes <= values.size(); i += kLanes) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        states[lane] = step(states[lane]);
        values[i + lane] = valueOf(states[lane]);
      }
    }
    states_ = states;
    for (; i < values.size(); ++i) values[i] = nextOne();
  }
  float next() {
    float value = 0;
    fill(std::span(&value, 1));
    return value;
  }

 private:
  static constexpr std::size_t kLanes = 8;

  // xorshift32: small, fast, and the same on every machine.
  static std::uint32_t step(std::uint32_t state) {
    state ^= state << 13U;
    state ^= state >> 17U;
    state ^= state << 5U;
    return state;
  }
  float nextOne() {
    std::uint32_t& state = states_[lane_];
    state = step(state);
    lane_ = (lane_ + 1) % kLanes;
    return valueOf(state);
  }
  // The two uniform values from the halves of one word, each -0.5 <= value < 0.5 in steps of
  // 1/65536: finer than any level an 8-bit step can tell.
  static float valueOf(std::uint32_t word) {
    const auto low = static_cast<float>(word & 0xFFFFU);
    const auto high = static_cast<float>(word >> 16U);
    return (low + high) * (1.0F / 65536.0F) - 1.0F + (1.0F / 65536.0F);
  }

  std::array<std::uint32_t, kLanes> states_ = {0x2545F491U, 0x9E3779B9U, 0x7F4A7C15U, 0x6A09E667U,
                                               0xBB67AE85U, 0x3C6EF372U, 0xA54FF53AU, 0x510E527FU};
  std::size_t lane_ = 0;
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

// The samples that lay more than half a step beyond full scale before the noise (the others
// only touch full scale now and then through it), and the largest magnitude among them, where
// full scale is 1.0.
struct Overs {
  std::uint64_t count = 0;
  float highest = 0.0F;
};

// Where the gate makes exact silence, and the dither's fade over `fade` samples at each end.
struct Silence {
  std::span<const Piece> pieces;
  std::size_t fade = 0;
};

// +-1.0 times `gain` to +-127 steps around 128 with the noise added, rounded to the nearest step
// and held within 0..255; the pieces of `silence` exactly 128, the fill level of the listings,
// and the noise faded at their ends. A value that is not finite becomes 128.
Overs reduceToBytes(std::span<const float> sound, float gain, DitherNoise& noise,
                    std::span<unsigned char> samples, const Silence& silence = {});

}  // namespace tonerom::prepare
