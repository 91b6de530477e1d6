// The steps of the sound road measured on made signals: tones, DC, antiphase channels, a pause
// under half a step, samples beyond full scale.
#include "prepare/sound_road.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "prepare/dynamics.h"
#include "prepare/reduction.h"

namespace tonerom::prepare {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<float> tone(double frequency, double rate, std::size_t count, double amplitude = 0.5,
                        double offset = 0.0) {
  std::vector<float> sound(count);
  for (std::size_t i = 0; i < count; ++i) {
    sound[i] = static_cast<float>(
        offset + amplitude * std::sin(2 * kPi * frequency * static_cast<double>(i) / rate));
  }
  return sound;
}

// The amplitude of `frequency` in samples [from, to): the projection on a sine and a cosine
// over whole periods is exact enough for a tenth of a dB.
double amplitudeOf(const std::vector<float>& sound, double frequency, double rate, std::size_t from,
                   std::size_t to) {
  double c = 0;
  double s = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double phase = 2 * kPi * frequency * static_cast<double>(i) / rate;
    c += sound[i] * std::cos(phase);
    s += sound[i] * std::sin(phase);
  }
  return 2 * std::hypot(c, s) / static_cast<double>(to - from);
}

double dB(double ratio) {
  return 20 * std::log10(ratio);
}

TEST(HighPass, TakesOutDcAndRumbleAndKeepsTheRest) {
  struct Case {
    double frequency;
    double gainDb;
    double tolerance;
  };
  // Second order at 20 Hz: -3 dB there, -12 dB an octave below, flat above.
  const Case cases[] = {{5, -24.1, 0.3},  {10, -12.3, 0.3},  {20, -3.01, 0.1},
                        {100, 0.0, 0.05}, {1000, 0.0, 0.01}, {10000, 0.0, 0.01}};
  constexpr double kRate = 44100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    std::vector<float> sound = tone(c.frequency, kRate, 10 * 44100);
    HighPass filter(kRate);
    filter.run(sound);
    // The second half, whole periods of each tone, long after the start has settled.
    const auto from = static_cast<std::size_t>(5 * kRate);
    EXPECT_NEAR(dB(amplitudeOf(sound, c.frequency, kRate, from, sound.size()) / 0.5), c.gainDb,
                c.tolerance);
  }
}

// A DC offset leaves no step at the start and nothing after it, chunk after chunk: the start's
// level taken off, then the high-pass, as the road runs them.
TEST(HighPass, StartsFromTheStartsLevel) {
  constexpr double kRate = 8000;
  const std::vector<float> source = tone(1000, kRate, 32000, 0.5, 0.1);
  std::vector<float> sound = source;
  StartOffset offset(kRate);
  HighPass filter(kRate);
  for (std::size_t from = 0; from < sound.size(); from += 1000) {
    offset.run(std::span(sound).subspan(from, 1000));
    filter.run(std::span(sound).subspan(from, 1000));
  }
  double sum = 0;
  float peak = 0;
  for (float value : sound) {
    sum += value;
    peak = std::max(peak, std::fabs(value));
  }
  // Below a tenth of a step on average, and the start no louder than the tone itself plus the
  // filter's small overshoot.
  EXPECT_LT(std::fabs(sum / static_cast<double>(sound.size())) * kStepsToFullScale, 0.1);
  EXPECT_LT(peak, 0.5 * 1.05);
  std::vector<float> constant(4000, 0.3F);
  HighPass flat(kRate);
  flat.run(constant);
  EXPECT_LT(peakOf(constant), 1e-6F);
  // A value that is not finite is silence, and the filters go on.
  std::vector<float> damaged = {0.1F, NAN, INFINITY, -INFINITY, 0.1F};
  std::vector<float> again = damaged;
  silenceNonFinite(damaged);
  EXPECT_EQ(damaged, (std::vector<float>{0.1F, 0.0F, 0.0F, 0.0F, 0.1F}));
  again.push_back(3e38F);
  again.push_back(-3e38F);
  HighPass survivor(kRate);
  survivor.run(again);
  for (float value : again) EXPECT_TRUE(std::isfinite(value));
}

// Through a DAC that holds each sample (sin(x)/x) the corrected response is flat within
// +-0.2 dB from 0 to 0.85 x Nyquist; what the correction lifts is that droop.
TEST(CorrectHold, FlattensTheHoldsDroop) {
  constexpr double kRate = 8000;
  // 0 to 3400 Hz, 0.85 x Nyquist, in steps of 100 Hz.
  for (int step = 0; step <= 34; ++step) {
    const double f = 100.0 * step;
    SCOPED_TRACE(f);
    // A cosine, so that 0 Hz is DC; 8000 samples hold whole periods of each multiple of 1 Hz.
    std::vector<float> sound(8000);
    for (std::size_t i = 0; i < sound.size(); ++i) {
      sound[i] = static_cast<float>(0.5 * std::cos(2 * kPi * f * static_cast<double>(i) / kRate));
    }
    const std::vector<float> before = sound;
    correctHold(sound);
    const double x = kPi * f / kRate;
    const double hold = x == 0 ? 1.0 : std::sin(x) / x;
    const double lifted =
        f == 0 ? sound[4000] / before[4000]
               : amplitudeOf(sound, f, kRate, 100, 7900) / amplitudeOf(before, f, kRate, 100, 7900);
    EXPECT_NEAR(dB(lifted * hold), 0.0, 0.2);
  }
  // At the top of the band it lifts what the hold loses there, about 2.75 dB.
  std::vector<float> high = tone(3400, kRate, 8000);
  correctHold(high);
  EXPECT_NEAR(dB(amplitudeOf(high, 3400, kRate, 100, 7900) / 0.5), 2.75, 0.2);
}

TEST(LevelToFullScale, BringsThePeakUpAtMostByTheCap) {
  struct Case {
    float peak;
    float gain;
    bool capped;
  };
  const Case cases[] = {{0.5F, 2.0F, false},    {1.0F, 1.0F, false}, {2.0F, 0.5F, false},
                        {0.001F, 100.0F, true}, {0.0F, 1.0F, false}, {INFINITY, 1.0F, false},
                        {NAN, 1.0F, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peak);
    const Level level = levelToFullScale(c.peak, 100.0F);
    EXPECT_NEAR(level.gain, c.gain, 1e-6);
    EXPECT_EQ(level.capped, c.capped);
  }
}

// Where the sound stays at or below the threshold long enough that 150 ms remain once the
// 20 ms before the sound returns and a 15 ms fade at each end that meets sound are left out.
TEST(FindSilence, PiecesOf150MsOrMoreInsideTheQuietStretches) {
  constexpr float kThreshold = 0.001F;
  const GateTimes times{160, 120, 1200};  // 20, 15 and 150 ms at 8000 Hz
  struct Case {
    const char* name;
    std::size_t loudBefore;
    std::size_t quiet;
    float level;  // of the quiet stretch, as a share of the threshold
    std::size_t loudAfter;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"half a second under speech", 800, 4000, 0.5F, 800, {{920, 3600}}},
      {"at the threshold itself", 800, 4000, 1.0F, 800, {{920, 3600}}},
      {"just above it", 800, 4000, 1.01F, 800, {}},
      {"just long enough", 800, 1600, 0.5F, 800, {{920, 1200}}},
      {"a sample too short", 800, 1599, 0.5F, 800, {}},
      {"digital silence", 800, 4000, 0.0F, 800, {{920, 3600}}},
      {"at the start: no fade before", 0, 1480, 0.5F, 800, {{0, 1200}}},
      {"at the start, a sample too short", 0, 1479, 0.5F, 800, {}},
      {"at the end: no hold, no fade after", 800, 1320, 0.5F, 0, {{920, 1200}}},
      {"at the end, a sample too short", 800, 1319, 0.5F, 0, {}},
      {"all of it", 0, 1200, 0.0F, 0, {{0, 1200}}},
      {"all of it, too short", 0, 1199, 0.0F, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> sound(c.loudBefore, 0.5F);
    for (std::size_t i = 0; i < c.quiet; ++i) {
      sound.push_back((i % 2 == 0 ? 1.0F : -1.0F) * c.level * kThreshold);
    }
    sound.insert(sound.end(), c.loudAfter, -0.5F);
    const std::vector<Piece> pieces = findSilence(sound, kThreshold, times);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_EQ(pieces[k].start, c.pieces[k].start);
      EXPECT_EQ(pieces[k].length, c.pieces[k].length);
    }
  }
  // A floor that flickers above the threshold now and then, as one 56 dB down does: no stretch
  // is long enough, so none of it is cut into pieces.
  std::vector<float> floor(16000, 0.5F * kThreshold);
  for (std::size_t i = 0; i < floor.size(); i += 1000) floor[i] = 2 * kThreshold;
  EXPECT_TRUE(findSilence(floor, kThreshold, times).empty());
}

// The pieces exact 128; the dither faded out before each and back after it; everywhere else,
// on digital silence too, the dither as it is.
TEST(ReduceToBytes, SilenceOnlyInThePiecesTheDitherFadedAtTheirEnds) {
  constexpr std::size_t kFade = 120;
  const std::vector<float> zeros(8000, 0.0F);
  const Piece piece{2000, 4000};
  std::vector<unsigned char> gated(zeros.size());
  DitherNoise noise;
  (void)reduceToBytes(zeros, 1.0F, noise, gated, {std::span(&piece, 1), kFade});
  std::vector<unsigned char> plain(zeros.size());
  DitherNoise same;
  (void)reduceToBytes(zeros, 1.0F, same, plain);
  auto differ = [&](std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t i = from; i < to; ++i) count += gated[i] != 128 ? 1 : 0;
    return count;
  };
  for (std::size_t i = 0; i < zeros.size(); ++i) {
    const bool inside = i >= 2000 && i < 6000;
    const bool fading = (i >= 2000 - kFade && i < 2000) || (i >= 6000 && i < 6000 + kFade);
    if (inside) {
      ASSERT_EQ(gated[i], 128) << i;
    } else if (!fading) {
      ASSERT_EQ(gated[i], plain[i]) << i;
    }
  }
  // A quarter of the dither's values round away from 128 at full weight, fewer as it fades.
  EXPECT_GT(differ(2000 - kFade, 2000 - kFade / 2), differ(2000 - kFade / 2, 2000));
  EXPECT_GT(differ(6000 + kFade / 2, 6000 + kFade), differ(6000, 6000 + kFade / 2));
  EXPECT_EQ(differ(2000 - 10, 2000) + differ(6000, 6000 + 10), 0U);
  // Without a gate no run of 128 lasts 20 ms, digital silence or not.
  std::size_t run = 0;
  std::size_t longest = 0;
  for (unsigned char value : plain) {
    run = value == 128 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 160U);
}

TEST(ChannelLevels, TellChannelsThatCancel) {
  constexpr std::size_t kFrames = 8000;
  const std::vector<float> wave = tone(440, 8000, kFrames);
  struct Case {
    const char* name;
    int channels;
    std::vector<float> weights;  // of the wave in each channel
    bool cancel;
  };
  const Case cases[] = {
      {"antiphase", 2, {1.0F, -1.0F}, true},
      {"almost antiphase", 2, {1.0F, -0.8F}, true},  // 10.1 dB below unrelated
      {"partly inverted", 2, {1.0F, -0.6F}, false},  // 9.3 dB below: no longer told
      {"the same", 2, {1.0F, 1.0F}, false},
      {"the same at full scale", 2, {2.0F, 2.0F}, false},
      {"one side", 2, {1.0F, 0.0F}, false},  // 3 dB down only
      {"the centre of 5.1 alone", 6, {0, 0, 1.0F, 0, 0, 0}, false},
      {"silence", 2, {0.0F, 0.0F}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> frames;
    std::vector<std::int16_t> shorts;
    for (std::size_t i = 0; i < kFrames; ++i) {
      for (float weight : c.weights) {
        frames.push_back(weight * wave[i]);
        shorts.push_back(static_cast<std::int16_t>(std::lround(weight * wave[i] * 32767)));
      }
    }
    for (bool sixteenBit : {false, true}) {
      ChannelLevels levels(c.channels);
      std::vector<float> mix(kFrames);
      if (sixteenBit) {
        mixToMono(std::span<const std::int16_t>(shorts), c.channels, mix);
        levels.addFrames(std::span<const std::int16_t>(shorts), mix);
      } else {
        mixToMono(std::span<const float>(frames), c.channels, mix);
        levels.addFrames(std::span<const float>(frames), mix);
      }
      EXPECT_EQ(levels.cancel(), c.cancel) << sixteenBit;
      // The mix's level is that of the mix itself.
      double squares = 0;
      for (float value : mix) squares += static_cast<double>(value) * value;
      if (squares > 0) {
        EXPECT_NEAR(levels.mixDb(), 10 * std::log10(squares / kFrames), 0.01) << sixteenBit;
      }
    }
  }
  // A tone of 0.5 is 9 dB below full scale in RMS; one channel taken alone is that channel.
  ChannelLevels levels(2);
  std::vector<float> frames;
  for (float value : wave) frames.insert(frames.end(), {value, -value});
  std::vector<float> taken(kFrames);
  takeChannel(std::span<const float>(frames), 2, 1, taken);
  std::vector<float> mix(kFrames);
  mixToMono(std::span<const float>(frames), 2, mix);
  levels.addFrames(std::span<const float>(frames), mix);
  EXPECT_TRUE(levels.cancel());
  EXPECT_NEAR(levels.channelDb(1), dB(0.5 / std::sqrt(2.0)), 0.01);
  EXPECT_NEAR(levels.channelsDb(), dB(0.5 / std::sqrt(2.0)), 0.01);
  EXPECT_EQ(taken[2], -wave[2]);
}

TEST(ChannelLevels, CountValuesThatAreNotFiniteAsSilence) {
  // A damaged float file: NaNs, infinities and values far beyond a float's square, among
  // values of 0.5, in runs long enough to be summed side by side and in a count of channels
  // that is not.
  for (int channels : {2, 3}) {
    SCOPED_TRACE(channels);
    std::vector<float> frames(static_cast<std::size_t>(channels) * 9000, 0.5F);
    frames[10] = std::numeric_limits<float>::quiet_NaN();
    frames[4000] = std::numeric_limits<float>::infinity();
    frames[7001] = 1e30F;
    std::vector<float> mix(9000);
    mixToMono(std::span<const float>(frames), channels, mix);
    silenceNonFinite(mix);
    ChannelLevels levels(channels);
    levels.addFrames(std::span<const float>(frames), mix);
    EXPECT_TRUE(std::isfinite(levels.channelsDb()));
    EXPECT_TRUE(std::isfinite(levels.mixDb()));
    // The huge value dominates its channel; the others are 0.5 throughout but for the NaN.
    EXPECT_NEAR(levels.channelDb(static_cast<std::size_t>(10 % channels)), dB(0.5), 0.01);
  }
}

}  // namespace
}  // namespace tonerom::prepare
