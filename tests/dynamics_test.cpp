// The limiter, the loudness that tells what it gives, the RC's make-up, and the channel
// criterion for many channels, on made signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "prepare/dynamics.h"
#include "prepare/rc_make_up.h"
#include "prepare/reduction.h"
#include "prepare/sound_road.h"

namespace tonerom::prepare {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<float> tone(double frequency, double rate, std::size_t count, double amplitude) {
  std::vector<float> sound(count);
  for (std::size_t i = 0; i < count; ++i) {
    sound[i] = static_cast<float>(amplitude *
                                  std::sin(2 * kPi * frequency * static_cast<double>(i) / rate));
  }
  return sound;
}

// Bursts of a tone with rests and a few loud clicks, as speech is: peaks far above its body.
std::vector<float> spoken(double rate, std::size_t count) {
  std::vector<float> sound = tone(220, rate, count, 0.25);
  const auto syllable = static_cast<std::size_t>(rate * 0.25);
  for (std::size_t i = 0; i < count; ++i) {
    const double envelope =
        std::sin(kPi * static_cast<double>(i % syllable) / static_cast<double>(syllable));
    sound[i] *= static_cast<float>(envelope * envelope);
    if (i % (3 * syllable) == syllable / 2) sound[i] = i % 2 == 0 ? 1.0F : -1.0F;
  }
  return sound;
}

TEST(IntegratedLoudness, ASineAndSilence) {
  // 1 kHz at full scale reads -3 LUFS; 20 dB down, 20 LU less; silence and a short sound.
  for (double rate : {48000.0, 8000.0}) {
    SCOPED_TRACE(rate);
    const double tolerance = rate == 48000.0 ? 0.1 : 0.5;
    EXPECT_NEAR(integratedLoudness(tone(1000, rate, 96000, 1.0), rate), -3.01, tolerance);
    EXPECT_NEAR(integratedLoudness(tone(1000, rate, 96000, 0.1), rate), -23.01, tolerance);
  }
  EXPECT_EQ(integratedLoudness(std::vector<float>(8000, 0.0F), 8000), kSilenceDb);
  EXPECT_NEAR(integratedLoudness(tone(1000, 8000, 1000, 1.0), 8000), -3.01, 0.5);
  // The quiet half of a sound is gated out: it is as loud as its loud half alone.
  std::vector<float> half = tone(1000, 8000, 40000, 1.0);
  const std::vector<float> quiet = tone(1000, 8000, 40000, 0.001);
  half.insert(half.end(), quiet.begin(), quiet.end());
  EXPECT_NEAR(integratedLoudness(half, 8000), -3.01, 0.5);
}

TEST(LimitPeaks, NoSampleBeyondFullScaleAndLouder) {
  constexpr double kRate = 8000;
  for (const float drive : {1.0F, 2.0F, 4.0F}) {
    SCOPED_TRACE(drive);
    const std::vector<float> plain = spoken(kRate, 40000);
    std::vector<float> limited = plain;
    limitPeaks(limited, drive, 40, 480);
    EXPECT_LE(peakOf(limited), 1.0F);
    // Never quieter than it was, and at a drive of 1 untouched where nothing passes.
    for (std::size_t i = 0; i < plain.size(); ++i) {
      ASSERT_GE(std::fabs(limited[i]) + 1e-6F, std::fabs(plain[i])) << i;
    }
    const double lifted = integratedLoudness(limited, kRate) - integratedLoudness(plain, kRate);
    if (drive == 1.0F) {
      EXPECT_EQ(limited, plain);
    } else {
      EXPECT_GT(lifted, 20 * std::log10(drive) - 1.5);
      EXPECT_LE(lifted, 20 * std::log10(drive) + 0.01);
    }
  }
  // The gain falls ahead of a lone peak: the samples before it are lowered too, by the time it
  // comes.
  std::vector<float> step(400, 0.5F);
  step[200] = 1.0F;
  limitPeaks(step, 2.0F, 40, 480);
  EXPECT_NEAR(step[200], 1.0F, 1e-6);
  EXPECT_NEAR(step[150], 1.0F, 1e-6);  // before the look-ahead: the full drive
  EXPECT_LT(step[190], 0.8F);
  EXPECT_GT(step[399], step[210]);  // coming back
}

// Through the hold and an RC of that corner, the make-up is flat within 0.5 dB to 0.85 times
// Nyquist or 1.3 times the corner, and lifts no frequency by more than 12 dB.
TEST(RcMakeUp, FlatThroughTheHoldAndTheRc) {
  struct Case {
    double corner;
    double rate;
    double flatTo;
  };
  const Case cases[] = {
      {3000, 8000, 3400}, {300, 8000, 390}, {300, 96000, 390},     {1000, 8000, 1300},
      {3600, 8000, 3400}, {450, 1000, 425}, {43200, 96000, 40800}, {5000, 44100, 6500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.corner << " Hz at " << c.rate);
    const RcMakeUp makeUp(c.corner, c.rate);
    EXPECT_EQ(makeUp.flatTo(), c.flatTo);
    for (int point = 0; point <= 1000; ++point) {
      const double f = c.rate / 2 * point / 1000;
      ASSERT_LE(20 * std::log10(makeUp.response(f) / makeUp.response(0)), kRcMostLiftDb) << f;
    }
    // The filter as it runs has the response the fit gives: a tone near the band's edge.
    const double edge = std::floor(makeUp.bandEdge() * 0.98);
    std::vector<float> sound = tone(edge, c.rate, 20000, 0.1);
    makeUp.run(sound);
    double c0 = 0;
    double s0 = 0;
    for (std::size_t i = 2000; i < 18000; ++i) {
      const double phase = 2 * kPi * edge * static_cast<double>(i) / c.rate;
      c0 += sound[i] * std::cos(phase);
      s0 += sound[i] * std::sin(phase);
    }
    const double amplitude = 2 * std::hypot(c0, s0) / 16000;
    EXPECT_NEAR(20 * std::log10(amplitude / 0.1 / makeUp.response(edge)), 0.0, 0.1);
  }
}

// A mean of N unrelated channels lies 10 log10 N dB below them, which is no cancellation; half
// of them inverted copies of the other half is.
TEST(ChannelLevels, ManyChannelsCancelOnlyWhenTheyDo) {
  constexpr std::size_t kFrames = 4000;
  struct Case {
    int channels;
    bool tones;     // distinct tones, or noise
    bool inverted;  // each odd channel the even one before it, inverted
    bool cancel;
  };
  const Case cases[] = {
      {2, true, false, false},     {16, true, false, false}, {256, false, false, false},
      {1024, false, false, false}, {2, false, true, true},   {16, true, true, true},
      {256, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << (c.tones ? " tones" : " noises")
                                      << (c.inverted ? ", inverted pairs" : ""));
    const auto channels = static_cast<std::size_t>(c.channels);
    std::vector<float> frames(kFrames * channels);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < kFrames; ++i) {
      for (std::size_t k = 0; k < channels; ++k) {
        float value = 0;
        if (c.inverted && k % 2 == 1) {
          value = -frames[i * channels + k - 1];
        } else if (c.tones) {
          value =
              static_cast<float>(0.3 * std::sin(2 * kPi * (100.0 + 37.0 * static_cast<double>(k)) *
                                                static_cast<double>(i) / 8000));
        } else {
          state = state * 1664525U + 1013904223U;
          value = (static_cast<float>(state >> 8U) / 16777216.0F - 0.5F) * 0.5F;
        }
        // The last channel a little louder, to be named.
        frames[i * channels + k] = k + 1 == channels && !c.inverted ? value * 1.5F : value;
      }
    }
    std::vector<float> mix(kFrames);
    mixToMono(std::span<const float>(frames), c.channels, mix);
    ChannelLevels levels(c.channels);
    levels.addFrames(std::span<const float>(frames), mix);
    EXPECT_EQ(levels.cancel(), c.cancel);
    if (!c.inverted) {
      EXPECT_NEAR(levels.mixDb(), levels.unrelatedDb(), 1.0);
      EXPECT_EQ(levels.loudest(), channels - 1);
    } else {
      EXPECT_EQ(levels.mixDb(), kSilenceDb);
      EXPECT_EQ(levels.loudest() % 2, 0U);  // the first of two equal channels
    }
  }
}

}  // namespace
}  // namespace tonerom::prepare
