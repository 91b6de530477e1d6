// The steps between the decoded sound and its reduction to 8 bits: the levels of the channels
// and of their mix, the high-pass that takes out DC and rumble, the correction for a DAC that
// holds each sample and the level brought to full scale. Pure: prepare.cpp runs them in order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tonerom::prepare {

inline constexpr double kSilenceDb = -200.0;

// Sums of squares of each channel and of their mix, to tell channels that cancel in the mix.
class ChannelLevels {
 public:
  explicit ChannelLevels(int channels) : squares_(static_cast<std::size_t>(channels), 0.0) {}

  // Interleaved frames in, full scale 1.0, with the mix made of them, one value per frame (none
  // when a channel is taken alone). Values of the frames that are not finite count as silence;
  // the mix's are finite, as silenceNonFinite leaves them.
  void addFrames(std::span<const float> interleaved, std::span<const float> mix);
  // 16-bit full scale 32768; the mix's full scale 1.0.
  void addFrames(std::span<const std::int16_t> interleaved, std::span<const float> mix);

  // RMS levels in dB of full scale; kSilenceDb for silence, and no lower.
  double mixDb() const;
  double channelDb(std::size_t channel) const;
  // The root of the mean of the channels' squared RMS values.
  double channelsDb() const;
  // What the mix of unrelated channels of these levels would be: the root of the sum of their
  // squared RMS values over their count. A mean of N unrelated channels lies 10 log10 N dB
  // below them, which is no cancellation.
  double unrelatedDb() const;
  // The loudest channel, 0-based, the first of equals; 0 for none.
  std::size_t loudest() const;
  // The mix lies 10 dB or more below what unrelated channels would give.
  bool cancel() const;

 private:
  template <typename Sum, typename Value>
  void add(std::span<const Value> interleaved, std::span<const float> mix, double scale);

  std::vector<double> squares_;
  double mix_ = 0.0;
  std::uint64_t frames_ = 0;
};

// How much of the start gives its level, for the two steps below that start from it: the mean of
// its first 50 ms, or of what the first call hands them.
inline constexpr double kStartSeconds = 0.050;

// The level of the start taken from all of the sound, before the resampler, which would turn a DC
// offset into a step at the start; what is left of DC the high-pass takes after it, where it costs
// less.
class StartOffset {
 public:
  explicit StartOffset(double rate);
  void run(std::span<float> sound);

 private:
  std::size_t start_;
  float level_ = 0.0F;
  bool started_ = false;
};

// Values that are not finite, as a damaged float file may hold, become silence: they would
// poison the filters for the rest of the sound.
void silenceNonFinite(std::span<float> sound);

// One channel of interleaved frames (0-based), full scale 1.0.
void takeChannel(std::span<const float> interleaved, int channels, int channel,
                 std::span<float> out);
void takeChannel(std::span<const std::int16_t> interleaved, int channels, int channel,
                 std::span<float> out);

// Second-order high-pass (Butterworth) at 20 Hz, in double so that its poles so close to one
// keep their place. It starts as if the level of the start had always been there, so that a DC
// offset makes no step at the start and a tone that starts mid-wave no slow swing; a tone that
// starts at once lifts its first peaks a little (1 % at 1 kHz, 3 % at 440 Hz). A value that is not
// finite counts as silence: it would poison the filter for the rest of the sound.
class HighPass {
 public:
  static constexpr double kCorner = 20.0;

  explicit HighPass(double rate);
  void run(std::span<float> sound);

 private:
  void start(double level);

  double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  // The second of two outputs from the two before the first: a1^2 - a2 and a1 a2.
  double c1_ = 0, c2_ = 0;
  // The inputs and outputs before the next one.
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
  std::size_t start_ = 0;  // samples of the start's level
  bool started_ = false;
};

// Makes up for the droop of a DAC that holds each sample until the next (sin(x)/x, -3.9 dB at
// the Nyquist frequency), and for that alone: a symmetric FIR whose response times the hold's is
// flat within 0.05 dB from 0 to 0.85 times the Nyquist frequency, the same at every rate.
// Centred, so it delays nothing; the edges continue the first and the last sample. An RC after
// the DAC is made up by RcMakeUp.
inline constexpr std::array<float, 5> kHoldCorrection = {1.155889307F, -0.099483633F, 0.027473036F,
                                                         -0.010032528F, 0.004098471F};
void correctHold(std::span<float> sound);

// A symmetric filter of taps[0] at the centre and taps[k] on both sides, summed in the taps' own
// type; the ends are held at the first and last sample, so the sound does not start or end in a
// step.
template <typename Tap>
void filterSymmetric(std::span<float> sound, std::span<const Tap> taps) {
  if (sound.empty() || taps.empty()) return;
  const std::size_t reach = taps.size() - 1;
  std::vector<float> padded(sound.size() + 2 * reach);
  std::fill_n(padded.begin(), reach, sound.front());
  std::copy(sound.begin(), sound.end(), padded.begin() + static_cast<std::ptrdiff_t>(reach));
  std::fill_n(padded.end() - static_cast<std::ptrdiff_t>(reach), reach, sound.back());
  // Indexed from the padding's start: no pointer ever steps before the vector's first sample.
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const std::size_t centre = i + reach;
    Tap sum = taps[0] * padded[centre];
    for (std::size_t k = 1; k <= reach; ++k) {
      sum += taps[k] * (static_cast<Tap>(padded[centre - k]) + padded[centre + k]);
    }
    sound[i] = static_cast<float>(sum);
  }
}

// The level: the gain that brings `peak` to full scale, at most `maxGain`.
struct Level {
  float gain = 1.0F;
  bool capped = false;
};
Level levelToFullScale(float peak, float maxGain);

}  // namespace tonerom::prepare
