#include "prepare/reduction.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace tonerom::prepare {

void mixToMono(std::span<const float> interleaved, int channels, std::span<float> mono) {
  assert(channels > 0 && interleaved.size() >= mono.size() * static_cast<std::size_t>(channels));
  if (channels == 1) {
    std::copy_n(interleaved.begin(), mono.size(), mono.begin());
    return;
  }
  const float share = 1.0F / static_cast<float>(channels);
  const auto* frame = interleaved.data();
  for (float& out : mono) {
    float sum = 0.0F;
    for (int channel = 0; channel < channels; ++channel) sum += frame[channel];
    out = sum * share;
    frame += channels;
  }
}

void mixToMono(std::span<const std::int16_t> interleaved, int channels, std::span<float> mono) {
  assert(channels > 0 && interleaved.size() >= mono.size() * static_cast<std::size_t>(channels));
  const float share = 1.0F / (32768.0F * static_cast<float>(channels));
  const auto* frame = interleaved.data();
  // The usual sources, in loops the compiler can vectorize.
  if (channels == 1) {
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<float>(frame[i]) * share;
    return;
  }
  if (channels == 2) {
    for (std::size_t i = 0; i < mono.size(); ++i) {
      mono[i] = static_cast<float>(frame[2 * i] + frame[2 * i + 1]) * share;
    }
    return;
  }
  for (float& out : mono) {
    std::int32_t sum = 0;
    for (int channel = 0; channel < channels; ++channel) sum += frame[channel];
    out = static_cast<float>(sum) * share;
    frame += channels;
  }
}

float peakOf(std::span<const float> sound) {
  float peak = 0.0F;
  for (float value : sound) peak = std::max(peak, std::fabs(value));
  return peak;
}

void fadeOut(std::span<float> sound, std::size_t length) {
  length = std::min(length, sound.size());
  const std::size_t first = sound.size() - length;
  for (std::size_t i = 0; i < length; ++i) {
    sound[first + i] *= static_cast<float>(length - 1 - i) / static_cast<float>(length);
  }
}

void fadeOut(std::span<unsigned char> samples, std::size_t length) {
  length = std::min(length, samples.size());
  const std::size_t first = samples.size() - length;
  for (std::size_t i = 0; i < length; ++i) {
    const float gain = static_cast<float>(length - 1 - i) / static_cast<float>(length);
    const float level = static_cast<float>(samples[first + i] - kSilence) * gain;
    samples[first + i] = static_cast<unsigned char>(kSilence + std::lround(level));
  }
}

Overs reduceToBytes(std::span<const float> sound, float gain, DitherNoise& noise,
                    std::span<unsigned char> samples, const Silence& silence) {
  assert(samples.size() >= sound.size());
  constexpr float kOver = 1.0F + 0.5F / kStepsToFullScale;
  std::uint64_t overs = 0;
  float highest = 0.0F;
  // The noise first, a piece at a time, so that the loop over the samples has no chain of
  // dependent steps and can be vectorized.
  constexpr std::size_t kPiece = 256;
  std::array<float, kPiece> dither{};
  for (std::size_t from = 0; from < sound.size(); from += kPiece) {
    const std::size_t count = std::min(kPiece, sound.size() - from);
    noise.fill(std::span(dither).first(count));
    weighDither(std::span(dither).first(count), from, silence.pieces, silence.fade, sound.size());
    for (std::size_t i = 0; i < count; ++i) {
      const float level = sound[from + i] * gain;
      overs += std::fabs(level) > kOver ? 1 : 0;
      // Held within the range first, so that truncating rounds to the nearest step.
      const float step =
          std::clamp(static_cast<float>(kSilence) + level * kStepsToFullScale + dither[i] + 0.5F,
                     0.0F, 255.5F);
      // A NaN fails every comparison; it becomes silence.
      const bool lost = std::isnan(level);
      samples[from + i] =
          lost ? static_cast<unsigned char>(kSilence) : static_cast<unsigned char>(step);
    }
  }
  for (const Piece& piece : silence.pieces) {
    std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(piece.start), piece.length,
                static_cast<unsigned char>(kSilence));
  }
  // The highest in a pass of its own, and only when there are overs: a running largest value
  // would keep the loop above from being vectorized.
  if (overs != 0) highest = peakOf(sound) * gain;
  return {overs, highest};
}

}  // namespace tonerom::prepare
