// The pure steps from decoded sound to 8-bit samples: the noise, the mix and the fade.
#include "prepare/reduction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace tonerom::prepare {
namespace {

// Triangular between -1 and 1 steps: mean 0, three quarters within half a step, and the same
// sequence from every new generator.
TEST(DitherNoise, IsTriangularOfOneStepAndRepeatsItself) {
  DitherNoise noise;
  DitherNoise again;
  constexpr int kCount = 200000;
  double sum = 0;
  int inner = 0;
  for (int i = 0; i < kCount; ++i) {
    const float value = noise.next();
    ASSERT_EQ(value, again.next());
    ASSERT_GT(value, -1.0F);
    ASSERT_LT(value, 1.0F);
    sum += value;
    if (std::fabs(value) < 0.5F) ++inner;
  }
  EXPECT_NEAR(sum / kCount, 0.0, 0.01);
  EXPECT_NEAR(static_cast<double>(inner) / kCount, 0.75, 0.01);

  // The sequence is the same however it is asked for: the samples are reduced in pieces.
  DitherNoise whole;
  DitherNoise pieces;
  std::vector<float> once(37);
  whole.fill(once);
  std::vector<float> inParts(37);
  pieces.fill(std::span(inParts).first(3));
  pieces.fill(std::span(inParts).subspan(3, 1));
  inParts[4] = pieces.next();
  pieces.fill(std::span(inParts).subspan(5));
  EXPECT_EQ(inParts, once);
}

TEST(MixToMono, TakesTheMeanOfTheChannels) {
  const std::array<std::int16_t, 6> shorts = {16384, -16384, 32767, 32767, -32768, 0};
  std::array<float, 3> mono{};
  mixToMono(shorts, 2, mono);
  EXPECT_FLOAT_EQ(mono[0], 0.0F);
  EXPECT_FLOAT_EQ(mono[1], 32767.0F / 32768.0F);
  EXPECT_FLOAT_EQ(mono[2], -0.5F);
  const std::array<float, 6> floats = {0.3F, 0.6F, 0.9F, -1.5F, 0.0F, 0.0F};
  std::array<float, 2> two{};
  mixToMono(floats, 3, two);
  EXPECT_FLOAT_EQ(two[0], 0.6F);
  EXPECT_FLOAT_EQ(two[1], -0.5F);
}

TEST(FadeOut, EndsOnSilenceAndLeavesTheRest) {
  std::vector<unsigned char> bytes = {0, 255, 228, 228, 228, 28};
  fadeOut(bytes, 4);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 255, 203, 178, 153, 128}));
  std::vector<float> sound = {1.0F, 1.0F, 1.0F, -1.0F};
  fadeOut(sound, 2);
  EXPECT_EQ(sound, (std::vector<float>{1.0F, 1.0F, 0.5F, 0.0F}));
  // Longer than the sound: all of it.
  std::vector<unsigned char> single = {228};
  fadeOut(single, 10);
  EXPECT_EQ(single[0], 128);
}

// Digital silence is dithered; a NaN is silence; the rest is held in 0..255.
TEST(ReduceToBytes, DitheredSilenceAndWhatIsNotFiniteOnTheFillLevel) {
  const std::vector<float> sound = {0.0F, -0.0F, NAN, INFINITY, -INFINITY, 1.0F, -1.0F, 2.0F};
  std::vector<unsigned char> bytes(sound.size());
  DitherNoise noise;
  EXPECT_EQ(reduceToBytes(sound, 1.0F, noise, bytes).count, 3U);
  // Digital silence is dithered as any sound; only the gate makes exact silence.
  EXPECT_NEAR(bytes[0], 128, 1);
  EXPECT_NEAR(bytes[1], 128, 1);
  EXPECT_EQ(bytes[2], 128);
  EXPECT_EQ(bytes[3], 255);
  EXPECT_EQ(bytes[4], 0);
  EXPECT_GE(bytes[5], 254);
  EXPECT_LE(bytes[6], 2);
  EXPECT_EQ(bytes[7], 255);
  // The gain comes before the count.
  EXPECT_EQ(reduceToBytes(sound, 0.5F, noise, bytes).count, 2U);
}

// Only what lies more than half a step beyond full scale is an over: less than that the
// rounding takes back, whatever the noise.
TEST(ReduceToBytes, CountsOversBeyondHalfAStep) {
  struct Case {
    float value;
    bool over;
  };
  const Case cases[] = {{1.0F, false},
                        {-1.0F, false},
                        {1.0F + 0.4F / 127, false},
                        {1.0F + 0.6F / 127, true},
                        {-1.0F - 0.6F / 127, true},
                        {1.5F, true}};
  std::vector<float> sound;
  std::uint64_t overs = 0;
  for (const Case& c : cases) {
    DitherNoise noise;
    std::vector<unsigned char> bytes(1);
    EXPECT_EQ(reduceToBytes(std::span(&c.value, 1), 1.0F, noise, bytes).count, c.over ? 1U : 0U)
        << c.value;
    sound.push_back(c.value);
    overs += c.over ? 1 : 0;
  }
  DitherNoise noise;
  std::vector<unsigned char> bytes(sound.size());
  const Overs all = reduceToBytes(sound, 1.0F, noise, bytes);
  EXPECT_EQ(all.count, overs);
  EXPECT_FLOAT_EQ(all.highest, 1.5F);
  EXPECT_EQ(reduceToBytes(sound, 0.5F, noise, bytes).count, 0U);
  EXPECT_EQ(reduceToBytes(sound, 0.5F, noise, bytes).highest, 0.0F);
}

}  // namespace
}  // namespace tonerom::prepare
