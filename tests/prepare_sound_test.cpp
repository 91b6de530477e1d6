// The sound library of --prepare through its one entry point, as the tool loads it, on sources
// that sox makes in each format.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "prepare/prepare_abi.h"
#include "support/sound.h"
#include "support/temp_dir.h"
#include "wave_test_files.h"

namespace tonerom::testing {
namespace {

constexpr std::uint32_t kCapacity = 131028;

struct Prepared {
  int status = -1;
  ToneromPrepareOutcome outcome{};
  std::vector<unsigned char> samples;
  std::string error() const { return outcome.error; }
};

ToneromPrepareFn entryPoint() {
  static ToneromPrepareFn entry = [] {
    void* library = dlopen(PREPARE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return ToneromPrepareFn{};
    return reinterpret_cast<ToneromPrepareFn>(dlsym(library, TONEROM_PREPARE_ENTRY));
  }();
  return entry;
}

Prepared prepare(const std::filesystem::path& source, std::uint32_t rate = 0,
                 bool normalize = false, std::uint32_t capacity = kCapacity) {
  Prepared result;
  result.samples.resize(capacity);
  const std::string path = source.string();
  const ToneromPrepareRequest request{sizeof request,    path.c_str(),          rate,
                                      normalize ? 1 : 0, result.samples.data(), capacity};
  result.outcome.size = sizeof result.outcome;
  const ToneromPrepareFn entry = entryPoint();
  if (entry == nullptr) return result;
  result.status = entry(&request, &result.outcome);
  result.samples.resize(result.status == 0 ? result.outcome.samples : 0);
  return result;
}

class PrepareSound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(entryPoint(), nullptr) << dlerror();
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
  }

  // A file made by sox from `synth` arguments, e.g. "-r 44100 -b 16 -c 2" and "1 sine 1000".
  std::filesystem::path make(const std::string& name, const std::string& format,
                             const std::string& synth, const std::string& effects = "") {
    auto path = dir_ / name;
    EXPECT_TRUE(runSox("-n " + format + " " + path.string() + " synth " + synth + " " + effects))
        << name;
    return path;
  }

  TempDir dir_;
};

// Each kind of source the library reads, with a 1 kHz tone at half of full scale: the tone
// keeps its frequency and level, and the summary's facts are those of the source.
TEST_F(PrepareSound, EveryFormatGivesTheToneAtItsLevel) {
  struct Case {
    const char* name;
    const char* format;
    const char* container;
    std::uint32_t channels;
  };
  const Case cases[] = {
      {"pcm16.wav", "-r 44100 -b 16 -c 2", "WAV", 2},
      {"float.wav", "-r 44100 -e floating-point -b 32 -c 1", "WAV", 1},
      {"mulaw.wav", "-r 8000 -e mu-law -b 8 -c 1", "WAV", 1},
      {"tone.flac", "-r 48000 -b 16 -c 2", "FLAC", 2},
      {"tone.aiff", "-r 22050 -b 16 -c 1", "AIFF", 1},
      {"tone.ogg", "-r 44100 -c 2", "Ogg", 2},
      {"tone.mp3", "-r 44100 -c 2", "MPEG", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = make(c.name, c.format, "2 sine 1000", "vol 0.5");
    const Prepared prepared = prepare(source);
    ASSERT_EQ(prepared.status, 0) << prepared.error();
    const ToneromPrepareOutcome& got = prepared.outcome;
    EXPECT_NE(std::string(got.container).find(c.container), std::string::npos) << got.container;
    EXPECT_NE(std::string(got.encoding), "");
    EXPECT_EQ(got.channels, c.channels);
    EXPECT_EQ(got.rate, 8000U);
    EXPECT_FALSE(got.cut);
    EXPECT_FALSE(got.copied);
    EXPECT_EQ(got.clipped, 0U);
    // Coded formats pad the start and the end by a frame or two.
    EXPECT_NEAR(got.samples, 16000, 400);
    EXPECT_NEAR(static_cast<double>(got.sourceFrames) / got.sourceRate, 2.0, 0.05);
    const double tone = amplitudeAt(prepared.samples, 8000, 1000);
    EXPECT_NEAR(decibels(tone, 0.5 * 127), 0.0, 0.5);
    EXPECT_LT(decibels(amplitudeAt(prepared.samples, 8000, 1100), tone), -40);
  }
}

// Resampling keeps out what lies above the new Nyquist frequency: a 5 kHz tone at 8000 Hz would
// fold back to 3 kHz.
TEST_F(PrepareSound, NoAliasFromAboveTheNewNyquistFrequency) {
  const Prepared reference =
      prepare(make("1k.wav", "-r 44100 -b 16 -c 1", "2 sine 1000", "vol 0.9"));
  const Prepared high = prepare(make("5k.wav", "-r 44100 -b 16 -c 1", "2 sine 5000", "vol 0.9"));
  ASSERT_EQ(reference.status, 0) << reference.error();
  ASSERT_EQ(high.status, 0) << high.error();
  const double level = amplitudeAt(reference.samples, 8000, 1000);
  EXPECT_NEAR(level, 0.9 * 127, 1.5);
  EXPECT_LT(decibels(amplitudeAt(high.samples, 8000, 3000), level), -60);
}

// A tone of less than half a step would round away to silence; the dither keeps it audible,
// and the noise it adds is the same on every run.
TEST_F(PrepareSound, DitherKeepsAToneBelowOneStepAndRepeatsItself) {
  // 0.4 steps of 127.
  const auto source = make("quiet.wav", "-r 8000 -b 16 -c 1", "2 sine 1000", "vol 0.00315");
  const Prepared first = prepare(source);
  ASSERT_EQ(first.status, 0) << first.error();
  const double tone = amplitudeAt(first.samples, 8000, 1000);
  EXPECT_NEAR(tone, 0.4, 0.1);
  // The noise at other frequencies stays well below the tone.
  for (double other : {500.0, 1500.0, 2500.0, 3500.0}) {
    EXPECT_LT(decibels(amplitudeAt(first.samples, 8000, other), tone), -15) << other;
  }
  EXPECT_EQ(prepare(source).samples, first.samples);
}

// Already 8-bit unsigned mono at the rate asked: the bytes as they are, whatever the rate.
TEST_F(PrepareSound, EightBitMonoIsCopiedByteForByte) {
  const auto source = make("u8.wav", "-r 11025 -b 8 -e unsigned -c 1", "1 whitenoise", "vol 0.7");
  const std::string file = readFile(source);
  ASSERT_EQ(file.substr(36, 4), "data");
  const std::string data = file.substr(44, 11025);
  for (std::uint32_t rate : {0U, 11025U}) {
    const Prepared prepared = prepare(source, rate);
    ASSERT_EQ(prepared.status, 0) << prepared.error();
    EXPECT_TRUE(prepared.outcome.copied);
    EXPECT_EQ(prepared.outcome.rate, 11025U);
    EXPECT_TRUE(std::string(prepared.samples.begin(), prepared.samples.end()) == data);
  }
  // Another rate or --normalize goes the whole way.
  EXPECT_FALSE(prepare(source, 8000).outcome.copied);
  EXPECT_FALSE(prepare(source, 0, true).outcome.copied);
}

// Longer than fits: the first samples kept, the last 5 ms faded to 128, the summary's facts.
TEST_F(PrepareSound, ALongSoundIsCutWithAFade) {
  const auto u8 = make("long.wav", "-r 11025 -b 8 -e unsigned -c 1", "20 whitenoise");
  const std::string data = readFile(u8).substr(44, kCapacity);
  const Prepared copied = prepare(u8);
  ASSERT_EQ(copied.status, 0) << copied.error();
  EXPECT_TRUE(copied.outcome.copied);
  EXPECT_TRUE(copied.outcome.cut);
  ASSERT_EQ(copied.samples.size(), kCapacity);
  const std::size_t fade = 55;  // 5 ms at 11025 Hz
  EXPECT_TRUE(std::string(copied.samples.begin(), copied.samples.end() - fade) ==
              data.substr(0, kCapacity - fade));
  EXPECT_EQ(copied.samples.back(), 128);
  EXPECT_EQ(copied.outcome.sourceFrames, 20 * 11025);
  EXPECT_EQ(copied.outcome.fullRate, 6551U);  // 131028 / 20 s, rounded down

  const auto stereo = make("long16.wav", "-r 44100 -b 16 -c 2", "60 sine 440", "vol 0.5");
  const Prepared reduced = prepare(stereo, 8000);
  ASSERT_EQ(reduced.status, 0) << reduced.error();
  EXPECT_TRUE(reduced.outcome.cut);
  EXPECT_EQ(reduced.samples.size(), kCapacity);
  EXPECT_EQ(reduced.outcome.sourceFrames, 60 * 44100);
  EXPECT_EQ(reduced.outcome.fullRate, 2183U);
  // The fade of 40 samples: the last ones lie ever closer to 128, the very last on it.
  EXPECT_EQ(reduced.samples.back(), 128);
  const auto tail = std::span(reduced.samples).last(20);
  EXPECT_LE(*std::max_element(tail.begin(), tail.end()), 128 + 32 + 1);
  // One sound of many minutes: the rate that would keep it lies below the lowest.
  const auto hour = make("hour.wav", "-r 8000 -b 16 -c 1", "200 sine 440");
  EXPECT_EQ(prepare(hour).outcome.fullRate, 0U);
}

// Floats beyond full scale are counted as clipped; full scale itself is not.
TEST_F(PrepareSound, ClippingIsCountedBeyondFullScaleOnly) {
  std::string data;
  for (float value : {1.5F, -1.5F, 1.0F, -1.0F, 0.0F, 0.5F, -3.0F}) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(data, bits, 4);
  }
  writeFile(dir_ / "loud.wav",
            riffFile({{"fmt ", formatBody(kFormatFloat, 1, 8000, 32)}, {"data", data}}));
  const Prepared loud = prepare(dir_ / "loud.wav");
  ASSERT_EQ(loud.status, 0) << loud.error();
  EXPECT_EQ(loud.outcome.clipped, 3U);
  ASSERT_EQ(loud.samples.size(), 7U);
  EXPECT_EQ(loud.samples[0], 255);
  EXPECT_EQ(loud.samples[1], 0);
  EXPECT_GE(loud.samples[2], 254);
  EXPECT_LE(loud.samples[3], 2);
  EXPECT_EQ(loud.samples[4], 128);
  EXPECT_NEAR(loud.samples[5], 128 + 63.5, 1.5);
  EXPECT_EQ(loud.samples[6], 0);
  // Normalized, the peak of 3.0 becomes full scale and nothing clips.
  const Prepared normalized = prepare(dir_ / "loud.wav", 0, true);
  EXPECT_EQ(normalized.outcome.clipped, 0U);
  EXPECT_NEAR(normalized.outcome.gain, 1.0 / 3.0, 1e-6);

  // A 16-bit square wave at full scale clips nothing.
  const Prepared square = prepare(make("square.wav", "-r 8000 -b 16 -c 1", "1 square 100"));
  ASSERT_EQ(square.status, 0) << square.error();
  EXPECT_EQ(square.outcome.clipped, 0U);
}

TEST_F(PrepareSound, NormalizeBringsThePeakToFullScale) {
  const auto source = make("soft.wav", "-r 8000 -b 16 -c 1", "2 sine 1000", "vol 0.25");
  const Prepared plain = prepare(source);
  const Prepared loud = prepare(source, 0, true);
  ASSERT_EQ(loud.status, 0) << loud.error();
  EXPECT_NEAR(plain.outcome.gain, 1.0, 1e-9);
  EXPECT_NEAR(loud.outcome.gain, 4.0, 0.05);
  EXPECT_NEAR(amplitudeAt(loud.samples, 8000, 1000), 127, 1.5);
  EXPECT_NEAR(amplitudeAt(plain.samples, 8000, 1000), 127 / 4.0, 0.5);
}

TEST_F(PrepareSound, FailuresNameTheLibrarysReason) {
  writeFile(dir_ / "text.wav", "this is no sound file at all, just some words\n");
  writeFile(dir_ / "empty.wav",
            riffFile({{"fmt ", formatBody(kFormatPcm, 1, 8000, 16)}, {"data", ""}}));
  std::filesystem::create_directory(dir_ / "folder");
  struct Case {
    std::filesystem::path source;
    std::uint32_t rate;
    const char* reason;
  };
  const Case cases[] = {
      {dir_ / "missing.wav", 0, "No such file"},   {dir_ / "text.wav", 0, "not recognised"},
      {dir_ / "empty.wav", 0, "no sound samples"}, {dir_ / "folder", 0, ""},
      {dir_ / "empty.wav", 999, "1000 to 96000"},  {dir_ / "empty.wav", 96001, "1000 to 96000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string());
    const Prepared failed = prepare(c.source, c.rate);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.error(), "");
    EXPECT_NE(failed.error().find(c.reason), std::string::npos) << failed.error();
  }
}

}  // namespace
}  // namespace tonerom::testing
