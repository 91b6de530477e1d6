#include "prepare/sound_road.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

namespace tonerom::prepare {
namespace {

constexpr double kCancelDb = 10.0;
constexpr double kLargestOut = 1e30;

double decibelsOf(double squares, std::uint64_t count) {
  if (count == 0 || !(squares > 0.0)) return kSilenceDb;
  return std::max(kSilenceDb, 10.0 * std::log10(squares / static_cast<double>(count)));
}

constexpr float kLargestFloat = std::numeric_limits<float>::max();

// Samples of the start's level at `rate`.
std::size_t startLength(double rate) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate * kStartSeconds)));
}

// The mean of the first `length` samples, or of all there are; a value that is not finite
// counts as silence.
double meanOfStart(std::span<const float> sound, std::size_t length) {
  const std::span<const float> first = sound.first(std::min(length, sound.size()));
  double sum = 0.0;
  for (float sample : first) sum += std::isfinite(sample) ? sample : 0.0F;
  return sum / static_cast<double>(first.size());
}

// A NaN or an infinity fails the comparison: a select the compiler can vectorize.
float finite(float value) {
  return std::fabs(value) <= kLargestFloat ? value : 0.0F;
}
std::int16_t finite(std::int16_t value) {
  return value;
}

// Held where a float keeps it, with room for the hold correction's lift: the largest values a
// damaged float file may hold would swing past it. A maximum and a minimum, which need no
// branch.
float heldOutput(double y) {
  return static_cast<float>(std::min(std::max(y, -kLargestOut), kLargestOut));
}

// A value that is not finite counts as silence: it would poison a filter for the rest of the
// sound.
double inputOf(float sample) {
  return finite(sample);
}

// Sums of squares in lanes side by side, value i into lane i % kLanes: no chain of dependent
// additions, so that the loop is vectorized. A value that is not finite makes its lane so.
constexpr std::size_t kLanes = 16;
template <typename Sum, typename Value>
std::array<Sum, kLanes> squaresByLane(std::span<const Value> values) {
  std::array<Sum, kLanes> lanes{};
  std::size_t i = 0;
  for (; i + kLanes <= values.size(); i += kLanes) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const auto value = static_cast<Sum>(values[i + lane]);
      lanes[lane] += value * value;
    }
  }
  for (std::size_t lane = 0; i < values.size(); ++i, ++lane) {
    const auto value = static_cast<Sum>(values[i]);
    lanes[lane] += value * value;
  }
  return lanes;
}

template <typename Sum>
bool allFinite(const std::array<Sum, kLanes>& lanes) {
  Sum sum = 0;
  for (const Sum lane : lanes) sum += lane;
  return std::isfinite(sum);
}

// Values summed in one run of the lanes: the error of a float sum stays far below what a tenth
// of a dB can tell.
constexpr std::size_t kRun = 4096;

}  // namespace

// `Sum` float for 16-bit samples, whose squares a float holds to 24 bits; double for float
// samples, whose squares may lie beyond a float's range. A run that holds a value that is not
// finite, as a damaged float file may, is summed again one value at a time without it.
template <typename Sum, typename Value>
void ChannelLevels::add(std::span<const Value> interleaved, std::span<const float> mix,
                        double scale) {
  const std::size_t channels = squares_.size();
  const std::size_t frames = interleaved.size() / channels;
  interleaved = interleaved.first(frames * channels);
  for (std::size_t from = 0; from < interleaved.size(); from += kRun) {
    const auto run = interleaved.subspan(from, std::min(kRun, interleaved.size() - from));
    // Lane j holds channel j % channels where the lanes divide into whole frames (kRun is a
    // multiple of kLanes, so every run starts on a frame).
    const auto lanes = kLanes % channels == 0 ? squaresByLane<Sum>(run) : std::array<Sum, kLanes>{};
    if (kLanes % channels == 0 && allFinite(lanes)) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        squares_[lane % channels] += static_cast<double>(lanes[lane]) * scale;
      }
      continue;
    }
    for (std::size_t i = 0; i < run.size(); ++i) {
      const double value = finite(run[i]);
      squares_[(from + i) % channels] += value * value * scale;
    }
  }
  for (std::size_t from = 0; from < mix.size(); from += kRun) {
    const auto lanes = squaresByLane<Sum>(mix.subspan(from, std::min(kRun, mix.size() - from)));
    for (const Sum lane : lanes) mix_ += static_cast<double>(lane);
  }
  frames_ += frames;
}

void ChannelLevels::addFrames(std::span<const float> interleaved, std::span<const float> mix) {
  add<double>(interleaved, mix, 1.0);
}

void ChannelLevels::addFrames(std::span<const std::int16_t> interleaved,
                              std::span<const float> mix) {
  add<float>(interleaved, mix, 1.0 / (32768.0 * 32768.0));
}

double ChannelLevels::mixDb() const {
  return decibelsOf(mix_, frames_);
}

double ChannelLevels::channelDb(std::size_t channel) const {
  return decibelsOf(squares_.at(channel), frames_);
}

double ChannelLevels::channelsDb() const {
  double sum = 0.0;
  for (double squares : squares_) sum += squares;
  return decibelsOf(sum / static_cast<double>(squares_.size()), frames_);
}

double ChannelLevels::unrelatedDb() const {
  double sum = 0.0;
  for (double squares : squares_) sum += squares;
  const auto count = static_cast<double>(squares_.size());
  return decibelsOf(sum / (count * count), frames_);
}

std::size_t ChannelLevels::loudest() const {
  // Equal within what summing in another order changes: a channel and its inverse are equals.
  constexpr double kEqual = 1.0 - 1e-9;
  const double most = *std::max_element(squares_.begin(), squares_.end());
  return static_cast<std::size_t>(
      std::find_if(squares_.begin(), squares_.end(),
                   [&](double squares) { return squares >= most * kEqual; }) -
      squares_.begin());
}

bool ChannelLevels::cancel() const {
  const double unrelated = unrelatedDb();
  return squares_.size() > 1 && unrelated > kSilenceDb && mixDb() <= unrelated - kCancelDb;
}

void takeChannel(std::span<const float> interleaved, int channels, int channel,
                 std::span<float> out) {
  assert(channel >= 0 && channel < channels);
  assert(interleaved.size() >= out.size() * static_cast<std::size_t>(channels));
  const auto stride = static_cast<std::size_t>(channels);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = interleaved[i * stride + static_cast<std::size_t>(channel)];
  }
}

void takeChannel(std::span<const std::int16_t> interleaved, int channels, int channel,
                 std::span<float> out) {
  assert(channel >= 0 && channel < channels);
  assert(interleaved.size() >= out.size() * static_cast<std::size_t>(channels));
  const auto stride = static_cast<std::size_t>(channels);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] =
        static_cast<float>(interleaved[i * stride + static_cast<std::size_t>(channel)]) / 32768.0F;
  }
}

StartOffset::StartOffset(double rate) : start_(startLength(rate)) {}

void StartOffset::run(std::span<float> sound) {
  if (!started_ && !sound.empty()) {
    level_ = static_cast<float>(meanOfStart(sound, start_));
    started_ = true;
  }
  const float level = level_;
  for (float& sample : sound) sample -= level;
}

void silenceNonFinite(std::span<float> sound) {
  for (float& sample : sound) sample = finite(sample);
}

HighPass::HighPass(double rate) {
  // The bilinear transform of the analog prototype, its corner prewarped.
  const double k = std::tan(std::numbers::pi * kCorner / rate);
  const double q = std::numbers::sqrt2 / 2.0;
  const double norm = 1.0 / (1.0 + k / q + k * k);
  b0_ = norm;
  b1_ = -2.0 * norm;
  b2_ = norm;
  a1_ = 2.0 * (k * k - 1.0) * norm;
  a2_ = (1.0 - k / q + k * k) * norm;
  c1_ = a1_ * a1_ - a2_;
  c2_ = a1_ * a2_;
  start_ = startLength(rate);
}

void HighPass::run(std::span<float> sound) {
  if (!started_ && !sound.empty()) start(meanOfStart(sound, start_));
  double x1 = x1_;
  double x2 = x2_;
  double y1 = y1_;
  double y2 = y2_;
  std::size_t i = 0;
  // Two outputs a step, both from the two outputs before them: the second does not wait for
  // the first, so the chain of dependent steps is half as long.
  for (; i + 2 <= sound.size(); i += 2) {
    const double x0 = inputOf(sound[i]);
    const double x = inputOf(sound[i + 1]);
    const double f0 = b0_ * x0 + b1_ * x1 + b2_ * x2;
    const double f = b0_ * x + b1_ * x0 + b2_ * x1;
    const double y0 = f0 - a1_ * y1 - a2_ * y2;
    const double y = (f - a1_ * f0) + c1_ * y1 + c2_ * y2;
    sound[i] = heldOutput(y0);
    sound[i + 1] = heldOutput(y);
    x2 = x0;
    x1 = x;
    y2 = y0;
    y1 = y;
  }
  if (i < sound.size()) {
    const double x = inputOf(sound[i]);
    const double y = b0_ * x + b1_ * x1 + b2_ * x2 - a1_ * y1 - a2_ * y2;
    sound[i] = heldOutput(y);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
  }
  x1_ = x1;
  x2_ = x2;
  y1_ = y1;
  y2_ = y2;
}

void HighPass::start(double level) {
  // As if a constant input at this level had always been there: the output 0, nothing moving.
  x1_ = level;
  x2_ = level;
  y1_ = 0.0;
  y2_ = 0.0;
  started_ = true;
}

void correctHold(std::span<float> sound) {
  filterSymmetric(sound, std::span<const float>(kHoldCorrection));
}

Level levelToFullScale(float peak, float maxGain) {
  if (!(peak > 0.0F) || !std::isfinite(peak)) return {};
  const float gain = 1.0F / peak;
  if (gain > maxGain) return {maxGain, true};
  return {gain, false};
}

}  // namespace tonerom::prepare
