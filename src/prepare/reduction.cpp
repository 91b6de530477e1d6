#include "prepare/reduction.h"

#include <algorithm>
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

std::uint64_t reduceToBytes(std::span<const float> sound, float gain, DitherNoise& noise,
                            std::span<unsigned char> samples) {
  assert(samples.size() >= sound.size());
  std::uint64_t clipped = 0;
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const float level = sound[i] * gain;
    const float dither = noise.next();
    if (std::fabs(level) > 1.0F) ++clipped;
    // A NaN a damaged float file may hold is silence, not an undefined byte.
    if (level == 0.0F || std::isnan(level)) {
      samples[i] = kSilence;
      continue;
    }
    const float step =
        std::floor(static_cast<float>(kSilence) + level * kStepsToFullScale + dither + 0.5F);
    samples[i] = static_cast<unsigned char>(std::clamp(step, 0.0F, 255.0F));
  }
  return clipped;
}

}  // namespace tonerom::prepare
