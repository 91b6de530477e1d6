// The sound library of --prepare through its one entry point, as the tool loads it, on sources
// that sox makes in each format.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <span>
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

ToneromPrepareFn entryOf(const char* module) {
  void* library = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return ToneromPrepareFn{};
  return reinterpret_cast<ToneromPrepareFn>(dlsym(library, TONEROM_PREPARE_ENTRY));
}

// The module with the sound file library, or the one with its own plain WAV reader.
ToneromPrepareFn entryPoint(bool plainWave = false) {
  static const ToneromPrepareFn library = entryOf(PREPARE_PLUGIN_PATH);
  static const ToneromPrepareFn own = entryOf(PREPARE_WAV_PLUGIN_PATH);
  return plainWave ? own : library;
}

// What a command line asks of the module; by default the source's level, so that a tone keeps
// the level it was made with.
struct Asked {
  std::uint32_t rate = 0;
  std::int32_t level = ToneromLevelKeep;
  bool normalize = false;
  double gainDb = 0;
  std::uint32_t channel = 0;
  bool holdEq = false;
  bool gateOff = false;
  double gateDb = 0;
  std::uint32_t rcHz = 0;
  double limitDb = 0;
};

// As the tool calls it: in a child of its own, which the entry point shuts in, the source on
// `descriptor`, the outcome and the samples handed back in memory shared with it.
Prepared prepare(const std::filesystem::path& source, const Asked& asked = {},
                 bool plainWave = false, int descriptor = ToneromPrepareSourceDescriptor) {
  Prepared result;
  result.outcome.size = sizeof result.outcome;
  const ToneromPrepareFn entry = entryPoint(plainWave);
  if (entry == nullptr) return result;
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.status = 1;
    std::snprintf(result.outcome.error, sizeof result.outcome.error, "%s", std::strerror(errno));
    return result;
  }
  const std::size_t size = sizeof(Prepared::outcome) + kCapacity;
  void* shared = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    ::close(fd);
    return result;
  }
  auto* outcome = static_cast<ToneromPrepareOutcome*>(shared);
  auto* samples = static_cast<unsigned char*>(shared) + sizeof *outcome;
  outcome->size = sizeof *outcome;
  ToneromPrepareRequest request{};
  request.size = sizeof request;
  request.source = descriptor;
  request.parent = ::getpid();
  request.notice = -1;
  request.rate = asked.rate;
  request.normalize = asked.normalize ? 1 : 0;
  request.samples = samples;
  request.capacity = kCapacity;
  request.level = asked.level;
  request.gainDb = asked.gainDb;
  request.channel = asked.channel;
  request.holdEq = asked.holdEq ? 1 : 0;
  request.gateOff = asked.gateOff ? 1 : 0;
  request.gateDb = asked.gateDb;
  request.rcHz = asked.rcHz;
  request.limitDb = asked.limitDb;
  const pid_t child = ::fork();
  if (child == 0) {
    if (fd != descriptor && ::dup2(fd, descriptor) != descriptor) ::_exit(125);
    ::_exit(entry(&request, outcome));
  }
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
    result.outcome = *outcome;
    result.samples.assign(samples, samples + (result.status == 0 ? outcome->samples : 0));
  }
  ::munmap(shared, size);
  ::close(fd);
  return result;
}

constexpr Asked kNormalized = {.level = ToneromLevelFullScale, .normalize = true};

class PrepareSound : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(entryPoint(), nullptr) << dlerror();
    TONEROM_NEEDS_SOX();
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

// The plain WAV module gives what the library's gives, for every plain encoding and every road
// of the settings: the same samples, the same facts of the summary, the same rate for fill.
TEST_F(PrepareSound, ThePlainWaveModuleMakesWhatTheLibrarysMakes) {
  ASSERT_NE(entryPoint(true), nullptr) << dlerror();
  const char* formats[] = {"-r 8000 -b 8 -e unsigned-integer -c 1",
                           "-r 22050 -b 8 -c 2",
                           "-r 44100 -b 16 -c 2",
                           "-r 48000 -b 24 -c 2",
                           "-r 44100 -b 32 -e signed-integer -c 1",
                           "-r 44100 -b 32 -e floating-point -c 2",
                           "-r 11025 -b 64 -e floating-point -c 1",
                           "-r 44100 -b 16 -c 4"};
  const Asked asks[] = {{},
                        kNormalized,
                        {.rate = ToneromPrepareFillRate},
                        {.channel = 1},
                        {.level = ToneromLevelGain, .gainDb = 6, .holdEq = true}};
  int n = 0;
  for (const char* format : formats) {
    // Longer than fits at 8 kHz, so that the cut and its fade are compared too.
    const auto source = make("s" + std::to_string(n++) + ".wav", format,
                             "17 sine 300-3000 synth 17 pinknoise mix", "vol 0.7");
    for (const Asked& asked : asks) {
      SCOPED_TRACE(std::string(format) + ", rate " + std::to_string(asked.rate));
      const Prepared library = prepare(source, asked);
      const Prepared own = prepare(source, asked, true);
      ASSERT_EQ(own.status, library.status) << own.error() << " / " << library.error();
      const ToneromPrepareOutcome& a = own.outcome;
      const ToneromPrepareOutcome& b = library.outcome;
      EXPECT_STREQ(a.container, b.container);
      EXPECT_STREQ(a.encoding, b.encoding);
      EXPECT_STREQ(a.error, b.error);
      EXPECT_EQ(a.channels, b.channels);
      EXPECT_EQ(a.sourceRate, b.sourceRate);
      EXPECT_EQ(a.sourceFrames, b.sourceFrames);
      EXPECT_EQ(a.lengthAtLeast, b.lengthAtLeast);
      EXPECT_EQ(a.announcedFrames, b.announcedFrames);
      EXPECT_EQ(a.rate, b.rate);
      EXPECT_EQ(a.fullRate, b.fullRate);
      EXPECT_EQ(a.copied, b.copied);
      EXPECT_EQ(a.cut, b.cut);
      EXPECT_EQ(a.clipped, b.clipped);
      EXPECT_EQ(a.gain, b.gain);
      EXPECT_EQ(a.mixDb, b.mixDb);
      EXPECT_EQ(a.channelsDb, b.channelsDb);
      EXPECT_EQ(a.silenced, b.silenced);
      EXPECT_TRUE(own.samples == library.samples) << "the samples differ";
    }
  }
}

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

// A tone of less than one step would round to a square of a step's height; the dither keeps
// it a tone, and the noise it adds is the same on every run. Never below half a step for long,
// it keeps the gate open.
TEST_F(PrepareSound, DitherKeepsAToneBelowOneStepAndRepeatsItself) {
  // 0.8 steps of 127.
  const auto source = make("quiet.wav", "-r 8000 -b 16 -c 1", "2 sine 1000", "vol 0.0063");
  const Prepared first = prepare(source);
  ASSERT_EQ(first.status, 0) << first.error();
  EXPECT_EQ(first.outcome.silenced, 0U);
  const double tone = amplitudeAt(first.samples, 8000, 1000);
  EXPECT_NEAR(tone, 0.8, 0.1);
  // The noise at other frequencies, its harmonic among them, stays well below the tone.
  for (double other : {500.0, 1500.0, 2500.0, 3000.0, 3500.0}) {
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
    const Prepared prepared = prepare(source, {.rate = rate});
    ASSERT_EQ(prepared.status, 0) << prepared.error();
    EXPECT_TRUE(prepared.outcome.copied);
    EXPECT_EQ(prepared.outcome.rate, 11025U);
    EXPECT_TRUE(std::string(prepared.samples.begin(), prepared.samples.end()) == data);
  }
  // The default level leaves a copy a copy; another rate, --normalize, --gain or --hold-eq goes
  // the whole way.
  EXPECT_TRUE(prepare(source, {.level = ToneromLevelFullScale}).outcome.copied);
  EXPECT_FALSE(prepare(source, {.rate = 8000}).outcome.copied);
  EXPECT_FALSE(prepare(source, kNormalized).outcome.copied);
  EXPECT_FALSE(prepare(source, {.level = ToneromLevelGain}).outcome.copied);
  EXPECT_FALSE(prepare(source, {.holdEq = true}).outcome.copied);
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
  const Prepared reduced = prepare(stereo, {.rate = 8000});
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

// --rate fill: the rate at which the whole sound just fits, from the frames decoded; for a sound
// too long even at 1000 Hz, 1000 and a cut. A shorter sound tells the same rate unasked.
TEST_F(PrepareSound, FillTakesTheRateAtWhichTheWholeSoundFits) {
  const struct {
    const char* name;
    const char* format;
    const char* synth;
    std::int64_t frames;
    std::uint32_t rate;
    bool cut;
  } kCases[] = {
      {"short.flac", "-r 44100 -b 16 -c 2", "5 sine 440", 220500, 26205, false},
      {"u8.wav", "-r 11025 -b 8 -e unsigned -c 1", "20 whitenoise", 220500, 6551, false},
      {"tiny.wav", "-r 48000 -b 16 -c 1", "0.5 sine 440", 24000, 96000, false},
      {"hour.wav", "-r 8000 -b 16 -c 1", "200 sine 440", 1600000, 1000, true},
  };
  for (const auto& fill : kCases) {
    SCOPED_TRACE(fill.name);
    const auto source = make(fill.name, fill.format, fill.synth);
    const Prepared filled = prepare(source, {.rate = ToneromPrepareFillRate});
    ASSERT_EQ(filled.status, 0) << filled.error();
    EXPECT_EQ(filled.outcome.rate, fill.rate);
    EXPECT_EQ(filled.outcome.cut != 0, fill.cut);
    EXPECT_EQ(filled.outcome.sourceFrames, fill.frames);
    if (!fill.cut) {
      // All of it, and one hertz more would not fit (but where 96000 is the most there is).
      const double atRate = static_cast<double>(fill.frames) * fill.rate /
                            static_cast<double>(filled.outcome.sourceRate);
      EXPECT_LE(filled.samples.size(), kCapacity);
      EXPECT_GE(static_cast<double>(filled.samples.size()), atRate - 1);
      if (fill.rate < 96000) {
        EXPECT_GT(atRate * (fill.rate + 1) / fill.rate + 1, static_cast<double>(kCapacity));
      }
      EXPECT_EQ(prepare(source).outcome.fullRate, fill.rate);
    }
  }
}

// Float tones at and beyond full scale: only samples more than half a step beyond it are overs,
// their highest told in dB; at the default level there are none. The high-pass lifts the
// first peaks of a tone that starts at once by about a tenth of a dB (1 % at 1 kHz).
TEST_F(PrepareSound, OversAreCountedBeyondHalfAStep) {
  struct Case {
    double amplitude;
    std::uint64_t overs;  // beyond the first 20 ms
    double highestDb;
  };
  constexpr double kOvershootDb = 0.1;
  const Case cases[] = {{1.0, 0, 0},
                        {1.0 + 0.4 / 127, 0, 0},
                        {0.99, 0, 0},
                        {1.18, 1960, 1.44},    // the peaks
                        {1.455, 3920, 3.26}};  // and the samples beside them
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amplitude);
    // 1 kHz at 8000 Hz from its peak: every fourth sample a peak, two in each period.
    std::string data;
    for (int i = 0; i < 8000; ++i) {
      const auto value = static_cast<float>(c.amplitude * std::cos(std::numbers::pi * i / 4));
      std::uint32_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      appendLittleEndian(data, bits, 4);
    }
    writeFile(dir_ / "over.wav",
              riffFile({{"fmt ", formatBody(kFormatFloat, 1, 8000, 32)}, {"data", data}}));
    const Prepared kept = prepare(dir_ / "over.wav");
    ASSERT_EQ(kept.status, 0) << kept.error();
    EXPECT_GE(kept.outcome.clipped, c.overs);
    EXPECT_LE(kept.outcome.clipped, c.overs + 120);
    if (c.highestDb != 0) {
      EXPECT_GE(kept.outcome.highestOverDb, c.highestDb - 0.01);
      EXPECT_LE(kept.outcome.highestOverDb, c.highestDb + kOvershootDb);
    }
    if (c.amplitude < 1.0) {
      EXPECT_EQ(kept.outcome.clipped, 0U);
    }
    const Prepared levelled = prepare(dir_ / "over.wav", {.level = ToneromLevelFullScale});
    EXPECT_EQ(levelled.outcome.clipped, 0U);
    EXPECT_NEAR(levelled.outcome.gainDb, -20 * std::log10(c.amplitude) - kOvershootDb / 2,
                kOvershootDb / 2);
  }
}

TEST_F(PrepareSound, NormalizeBringsThePeakToFullScale) {
  const auto source = make("soft.wav", "-r 8000 -b 16 -c 1", "2 sine 1000", "vol 0.25");
  const Prepared plain = prepare(source);
  const Prepared loud = prepare(source, kNormalized);
  ASSERT_EQ(loud.status, 0) << loud.error();
  EXPECT_NEAR(plain.outcome.gain, 1.0, 1e-9);
  // +12 dB, less the high-pass's lift of the first peaks.
  EXPECT_NEAR(loud.outcome.gainDb, 12.04 - 0.15, 0.15);
  EXPECT_NEAR(decibels(amplitudeAt(loud.samples, 8000, 1000), 127), -0.15, 0.15);
  EXPECT_NEAR(amplitudeAt(plain.samples, 8000, 1000), 127 / 4.0, 0.5);
}

// A -1 dBFS tone at 44.1 kHz, at the default level on 8000 Hz: its noise is that of the dither
// and the rounding alone, a quarter of a step squared.
TEST_F(PrepareSound, ATonesNoiseIsTheDithersAlone) {
  const auto source = make("tone.wav", "-r 44100 -b 16 -c 1", "4 sine 1000", "vol -1dB");
  const Prepared prepared = prepare(source, {.level = ToneromLevelFullScale});
  ASSERT_EQ(prepared.status, 0) << prepared.error();
  // The tone fitted in phase and amplitude over whole periods past the start, the rest noise.
  const auto samples = std::span(prepared.samples).subspan(800, 30400);
  double c = 0;
  double s = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double phase = 2 * std::numbers::pi * 1000 * static_cast<double>(i) / 8000;
    c += (samples[i] - 128.0) * std::cos(phase);
    s += (samples[i] - 128.0) * std::sin(phase);
  }
  c *= 2.0 / static_cast<double>(samples.size());
  s *= 2.0 / static_cast<double>(samples.size());
  double noise = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double phase = 2 * std::numbers::pi * 1000 * static_cast<double>(i) / 8000;
    const double rest = samples[i] - 128.0 - c * std::cos(phase) - s * std::sin(phase);
    noise += rest * rest;
  }
  noise /= static_cast<double>(samples.size());
  const double amplitude = std::hypot(c, s);
  EXPECT_GT(amplitude, 120);
  const double snr = 10 * std::log10(amplitude * amplitude / 2 / noise);
  const double limit = 10 * std::log10(amplitude * amplitude / 2 / 0.25);
  EXPECT_NEAR(snr, limit, 0.2);
}

// Made sources for each step of the road: DC, channels that cancel and one channel taken, the
// hold correction, and a pause under half a step.
TEST_F(PrepareSound, TheSoundRoadOnMadeSources) {
  // A DC offset of a tenth of full scale: gone, and the level is that of the tone.
  const Prepared dc =
      prepare(make("dc.wav", "-r 44100 -b 16 -c 1", "4 sine 1000", "vol 0.5 dcshift 0.1"),
              {.level = ToneromLevelFullScale});
  ASSERT_EQ(dc.status, 0) << dc.error();
  double sum = 0;
  for (unsigned char sample : dc.samples) sum += sample - 128.0;
  EXPECT_LT(std::fabs(sum / static_cast<double>(dc.samples.size())), 0.1);
  EXPECT_NEAR(dc.outcome.gainDb, 6.02, 0.25);

  // Channels in antiphase: told, the gain stops at +40 dB; one channel alone is the tone.
  const auto anti = make("anti.wav", "-r 44100 -e floating-point -b 32 -c 2", "4 sine 440",
                         "remix 1 1v-1 vol 0.7");
  const Prepared mixed = prepare(anti, {.level = ToneromLevelFullScale});
  ASSERT_EQ(mixed.status, 0) << mixed.error();
  EXPECT_TRUE(mixed.outcome.cancels);
  EXPECT_TRUE(mixed.outcome.gainCapped);
  EXPECT_DOUBLE_EQ(mixed.outcome.gainDb, 40.0);
  EXPECT_LT(mixed.outcome.mixDb, mixed.outcome.channelsDb - 10);
  for (std::uint32_t channel : {1U, 2U}) {
    const Prepared one = prepare(anti, {.level = ToneromLevelFullScale, .channel = channel});
    ASSERT_EQ(one.status, 0) << one.error();
    EXPECT_FALSE(one.outcome.cancels);
    EXPECT_EQ(one.outcome.channel, channel);
    // +3.1 dB, less the high-pass's lift of the first peaks at 440 Hz.
    EXPECT_NEAR(one.outcome.gainDb, 3.1 - 0.25, 0.2);
    EXPECT_NEAR(decibels(amplitudeAt(one.samples, 8000, 440), 127), -0.25, 0.2);
  }
  EXPECT_EQ(prepare(anti, {.level = ToneromLevelGain, .gainDb = 40.5}).error(),
            "the gain lies outside -60 to +40 dB");
  EXPECT_EQ(prepare(anti, {.level = ToneromLevelGain, .gainDb = NAN}).status, 1);
  const Prepared none = prepare(anti, {.channel = 3});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.error(), "--channel 3: the source has 2 channels");
  // The same tone in both channels does not cancel.
  const Prepared same = prepare(make("same.wav", "-r 44100 -b 16 -c 2", "2 sine 440"));
  EXPECT_FALSE(same.outcome.cancels);

  // The hold correction lifts 3 kHz by what a hold takes there, 2.1 dB.
  const auto treble = make("treble.wav", "-r 8000 -b 16 -c 1", "2 sine 3000", "vol 0.5");
  const Prepared flat = prepare(treble);
  const Prepared lifted = prepare(treble, {.holdEq = true});
  ASSERT_EQ(lifted.status, 0) << lifted.error();
  EXPECT_TRUE(lifted.outcome.holdEq);
  EXPECT_NEAR(
      decibels(amplitudeAt(lifted.samples, 8000, 3000), amplitudeAt(flat.samples, 8000, 3000)),
      2.11, 0.2);

  // A tone, half a second of hiss 60 dB below it, the tone again: the hiss lies above the
  // default threshold and keeps its dither; with --gate -45 the pause is exact silence once the
  // high-pass has settled, but for its last 20 ms and the 15 ms of the dither's fade before
  // them; the tone returns whole.
  std::string data;
  for (int i = 0; i < 8000; ++i) {
    const bool pause = i >= 2000 && i < 6000;
    const double value =
        pause ? (i % 3 == 0 ? 16 : -8) : 16384 * std::sin(2 * std::numbers::pi * 440 * i / 8000);
    appendLittleEndian(
        data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value))), 2);
  }
  writeFile(dir_ / "pause.wav",
            riffFile({{"fmt ", formatBody(kFormatPcm, 1, 8000, 16)}, {"data", data}}));
  const Prepared kept = prepare(dir_ / "pause.wav", {.level = ToneromLevelFullScale});
  ASSERT_EQ(kept.status, 0) << kept.error();
  EXPECT_EQ(kept.outcome.silenced, 0U);
  const Prepared gated =
      prepare(dir_ / "pause.wav", {.level = ToneromLevelFullScale, .gateDb = -45});
  ASSERT_EQ(gated.status, 0) << gated.error();
  ASSERT_EQ(gated.samples.size(), 8000U);
  EXPECT_GT(gated.outcome.silenced, 2800U);
  EXPECT_EQ(gated.outcome.pieces, 1U);
  EXPECT_EQ(gated.outcome.gateDb, -45);
  for (std::size_t i = 2800; i < 6000 - 160 - 120; ++i) ASSERT_EQ(gated.samples[i], 128) << i;
  const auto before = std::span(gated.samples).subspan(6000 - 160, 160);
  EXPECT_FALSE(std::all_of(before.begin(), before.end(), [](unsigned char v) { return v == 128; }));
  const auto onset = std::span(gated.samples).subspan(6000, 8);
  EXPECT_GT(*std::max_element(onset.begin(), onset.end()), 128 + 100);
}

// The lengths of the runs of exact silence (128) in the samples.
std::vector<std::size_t> silentRuns(std::span<const unsigned char> samples) {
  std::vector<std::size_t> runs;
  std::size_t run = 0;
  for (std::size_t i = 0; i <= samples.size(); ++i) {
    if (i < samples.size() && samples[i] == 128) {
      ++run;
    } else if (run != 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  return runs;
}

// 16-bit mono at 8000 Hz from values of full scale 1.
std::string monoWave(const std::vector<double>& values) {
  std::string data;
  for (double value : values) {
    appendLittleEndian(
        data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767))), 2);
  }
  return riffFile({{"fmt ", formatBody(kFormatPcm, 1, 8000, 16)}, {"data", data}});
}

// The gate on made sources: what stays above -66 dBFS keeps its dither, a quiet stretch long
// enough becomes pieces of 150 ms or more, and --gate off makes no run of 128 of 20 ms.
TEST_F(PrepareSound, TheGateCutsOnlyWhatNoOneHears) {
  constexpr double kRate = 8000;
  auto sine = [](std::size_t i, double amplitude) {
    return amplitude * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / kRate);
  };
  std::uint32_t state = 2463534242U;
  auto noise = [&](double rms) {
    state ^= state << 13U;
    state ^= state >> 17U;
    state ^= state << 5U;
    return (static_cast<double>(state) / 4294967296.0 - 0.5) * rms * std::sqrt(12.0);
  };
  struct Case {
    const char* name;
    std::function<double(std::size_t)> value;  // over 3 s, a full-scale tone for its first 0.5 s
    std::size_t leastPieces;
    std::size_t mostPieces;
    std::size_t leastSilenced;
  };
  const double floor56 = std::pow(10.0, -56 / 20.0);
  const double note40 = std::pow(10.0, -40 / 20.0);
  const Case cases[] = {
      {"a decay", [&](std::size_t i) { return sine(i, std::exp(-static_cast<double>(i) / 2400)); },
       0, 1, 0},
      {"a floor 56 dB down that flickers",
       [&](std::size_t i) { return i < 4000 ? sine(i, 1) : noise(floor56); }, 0, 0, 0},
      {"a note held at -40 dBFS", [&](std::size_t i) { return sine(i, i < 4000 ? 1 : note40); }, 0,
       0, 0},
      {"a pause in speech",
       [&](std::size_t i) { return i < 4000 || i >= 12000 ? sine(i, 1) : noise(1e-5); }, 1, 1,
       7000},
      {"digital silence, and at the start",
       [&](std::size_t i) { return (i >= 2400 && i < 4000) || i >= 12000 ? sine(i, 1) : 0.0; }, 2,
       2, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> values(24000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = c.value(i);
    writeFile(dir_ / "made.wav", monoWave(values));
    const Prepared gated = prepare(dir_ / "made.wav", kNormalized);
    ASSERT_EQ(gated.status, 0) << gated.error();
    EXPECT_GE(gated.outcome.pieces, c.leastPieces);
    EXPECT_LE(gated.outcome.pieces, c.mostPieces);
    EXPECT_GE(gated.outcome.silenced, c.leastSilenced);
    // Every run of 128 is the dither's chance, under 20 ms, or a piece of 150 ms or more.
    std::size_t pieces = 0;
    for (std::size_t run : silentRuns(gated.samples)) {
      EXPECT_TRUE(run < 160 || run >= 1200) << run;
      pieces += run >= 1200 ? 1 : 0;
    }
    EXPECT_EQ(pieces, gated.outcome.pieces);
    const Prepared off = prepare(
        dir_ / "made.wav", {.level = ToneromLevelFullScale, .normalize = true, .gateOff = true});
    ASSERT_EQ(off.status, 0) << off.error();
    EXPECT_EQ(off.outcome.silenced, 0U);
    EXPECT_TRUE(off.outcome.gateOff);
    for (std::size_t run : silentRuns(off.samples)) EXPECT_LT(run, 160U);
  }
}

// The power of a Hann-windowed frame in bands one ERB wide from 50 Hz to 0.95 x Nyquist, each
// over what the TPDF dither puts there (a quarter of a step squared over 0 to Nyquist).
std::vector<double> bandsOverDither(std::span<const double> frame, double rate) {
  const std::size_t n = frame.size();
  std::vector<double> windowed(n);
  double weights = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(n));
    windowed[i] = w * frame[i];
    weights += w * w;
  }
  auto power = [&](std::size_t bin) {
    double c = 0;
    double sn = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double phase =
          2 * std::numbers::pi * static_cast<double>(bin * i % n) / static_cast<double>(n);
      c += windowed[i] * std::cos(phase);
      sn += windowed[i] * std::sin(phase);
    }
    return 2 * (c * c + sn * sn) / (weights * static_cast<double>(n));
  };
  std::vector<double> ratios;
  for (double low = 50;;) {
    const double width = 24.7 * (4.37 * low / 1000 + 1);
    if (low + width > 0.95 * rate / 2) break;
    double sum = 0;
    for (auto bin = static_cast<std::size_t>(std::ceil(low * static_cast<double>(n) / rate));
         static_cast<double>(bin) * rate / static_cast<double>(n) < low + width; ++bin) {
      sum += power(bin);
    }
    ratios.push_back(sum / (0.25 * width / (rate / 2)));
    low += width;
  }
  return ratios;
}

// Nothing a listener hears becomes silence: in every 64 ms frame inside a piece of 128s, no
// band one ERB wide holds more than twice the dither's power there, the reference being the
// same road without gate or dither (read 30 dB louder, so that its own rounding is far below
// what is measured). The decays of the issue: plucked notes, a fade-out, a reverb's tail.
TEST_F(PrepareSound, NothingAudibleIsSilenced) {
  struct Case {
    const char* name;
    std::string format;
    std::string synth;
    std::string effects;
    bool pieces;
  };
  const Case cases[] = {
      {"song.flac", "-r 44100 -b 16 -c 2", "20 pluck C3 pluck E3 pluck G3", "fade 0 20 2 vol 0.7",
       true},
      {"pluck.wav", "-r 44100 -b 16 -c 1", "3 pluck C4", "", false},
      {"fade.wav", "-r 44100 -b 16 -c 1", "4 sine 440", "fade 0 4 3", true},
      {"reverb.wav", "-r 44100 -b 16 -c 1", "0.3 pluck C3", "pad 0 3 reverb", true},
  };
  constexpr double kRate = 8000;
  constexpr std::size_t kFrame = 512;  // 64 ms
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = make(c.name, c.format, c.synth, c.effects);
    const Prepared gated = prepare(source, {.level = ToneromLevelFullScale});
    ASSERT_EQ(gated.status, 0) << gated.error();
    const double lift = std::min(30.0, 40.0 - gated.outcome.gainDb);
    const Prepared reference = prepare(
        source,
        {.level = ToneromLevelGain, .gainDb = gated.outcome.gainDb + lift, .gateOff = true});
    ASSERT_EQ(reference.status, 0) << reference.error();
    const double scale = std::pow(10.0, lift / 20);
    std::size_t frames = 0;
    double worst = 0;
    std::size_t start = 0;
    for (std::size_t run : silentRuns(gated.samples)) {
      while (gated.samples[start] != 128) ++start;
      if (run >= 1200) {
        for (std::size_t from = start; from + kFrame <= start + run; from += kFrame / 2) {
          std::vector<double> frame(kFrame);
          for (std::size_t i = 0; i < kFrame; ++i) {
            frame[i] = (reference.samples[from + i] - 128.0) / scale;
          }
          for (double ratio : bandsOverDither(frame, kRate)) worst = std::max(worst, ratio);
          ++frames;
        }
      }
      start += run;
    }
    EXPECT_EQ(frames != 0, c.pieces);
    EXPECT_LE(worst, 2.0) << 10 * std::log10(worst) << " dB over the dither";
  }
}

// --rc 3000 at 8000 Hz: through a hold and a 3 kHz RC, flat within 0.5 dB to 3400 Hz.
TEST_F(PrepareSound, TheRcMadeUpThroughAHoldAndAnRc) {
  constexpr double kRate = 8000;
  constexpr double kCorner = 3000;
  double reference = 0;
  for (double frequency : {300.0, 1000.0, 2000.0, 2500.0, 3000.0, 3200.0, 3400.0}) {
    SCOPED_TRACE(frequency);
    const auto source =
        make("tone.wav", "-r 8000 -b 16 -c 1", "1 sine " + std::to_string(frequency), "vol 0.2");
    const Prepared made = prepare(source, {.rcHz = 3000});
    ASSERT_EQ(made.status, 0) << made.error();
    EXPECT_EQ(made.outcome.rcHz, 3000U);
    EXPECT_EQ(made.outcome.rcFlatHz, 3400U);
    EXPECT_FALSE(made.outcome.holdEq);
    const double x = std::numbers::pi * frequency / kRate;
    const double board = std::sin(x) / x / std::hypot(1.0, frequency / kCorner);
    const double heard = amplitudeAt(made.samples, kRate, frequency) * board;
    if (reference == 0) reference = heard;
    EXPECT_NEAR(decibels(heard, reference), 0.0, 0.5);
  }
  // Above 0.45 times the rate there is nothing to make up; the module says so before it writes.
  const auto source = make("tone.wav", "-r 8000 -b 16 -c 1", "1 sine 440");
  EXPECT_EQ(prepare(source, {.rcHz = 4000}).error(),
            "--rc 4000 lies above 0.45 x 8000 Hz (3600 Hz); nothing was changed");
  EXPECT_EQ(prepare(source, {.rcHz = 3600}).status, 0);
}

// --limit: at the same peak, louder, and no sample beyond full scale; only with the level at
// full scale.
TEST_F(PrepareSound, TheLimiterMakesItLouderWithNoOver) {
  std::vector<double> values(40000);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double syllable = std::sin(std::numbers::pi * static_cast<double>(i % 2000) / 2000);
    values[i] = 0.3 * syllable * syllable *
                std::sin(2 * std::numbers::pi * 180 * static_cast<double>(i) / 8000);
    if (i % 6000 == 1000) values[i] = 0.99;
  }
  writeFile(dir_ / "speech.wav", monoWave(values));
  const Prepared plain = prepare(dir_ / "speech.wav", kNormalized);
  for (double drive : {3.0, 6.0, 12.0}) {
    SCOPED_TRACE(drive);
    const Prepared loud =
        prepare(dir_ / "speech.wav", {.level = ToneromLevelFullScale, .limitDb = drive});
    ASSERT_EQ(loud.status, 0) << loud.error();
    EXPECT_EQ(loud.outcome.clipped, 0U);
    EXPECT_EQ(loud.outcome.limitDb, drive);
    EXPECT_GT(loud.outcome.limitLu, drive - 2.5);
    EXPECT_LE(loud.outcome.limitLu, drive + 0.01);
    EXPECT_GT(amplitudeAt(loud.samples, 8000, 180), amplitudeAt(plain.samples, 8000, 180) * 1.2);
  }
  EXPECT_EQ(prepare(dir_ / "speech.wav", {.limitDb = 6}).error(),
            "the limiter goes only with the level at full scale");
  EXPECT_EQ(prepare(dir_ / "speech.wav", {.level = ToneromLevelFullScale, .limitDb = 13}).status,
            1);
}

// 256 channels of noise, a short source at 8000 Hz: a mean of unrelated channels, no warning;
// the figures of the loudest.
TEST_F(PrepareSound, ManyUnrelatedChannelsDoNotCancel) {
  constexpr std::uint16_t kChannels = 256;  // as many as a source may have
  std::string data;
  std::uint32_t state = 88172645U;
  for (int frame = 0; frame < 800; ++frame) {
    for (int channel = 0; channel < kChannels; ++channel) {
      state ^= state << 13U;
      state ^= state >> 17U;
      state ^= state << 5U;
      const auto value = static_cast<std::int16_t>(static_cast<std::int32_t>(state >> 20U) - 2048);
      appendLittleEndian(data, static_cast<std::uint16_t>(channel == 7 ? value * 2 : value), 2);
    }
  }
  writeFile(dir_ / "many.wav",
            riffFile({{"fmt ", formatBody(kFormatPcm, kChannels, 8000, 16)}, {"data", data}}));
  const Prepared many = prepare(dir_ / "many.wav");
  ASSERT_EQ(many.status, 0) << many.error();
  EXPECT_FALSE(many.outcome.cancels);
  EXPECT_NEAR(many.outcome.mixDb, many.outcome.unrelatedDb, 1.0);
  EXPECT_EQ(many.outcome.loudest, 8U);
  EXPECT_NEAR(many.outcome.loudestDb, 20 * std::log10(8192.0 / std::sqrt(12.0) / 32768), 0.2);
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
    const Prepared failed = prepare(c.source, {.rate = c.rate});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.error(), "");
    EXPECT_NE(failed.error().find(c.reason), std::string::npos) << failed.error();
  }
}

// The filter is made for the source's own descriptor: one elsewhere is refused with a reason,
// not read into a killed child.
TEST_F(PrepareSound, ASourceOnAnotherDescriptorIsRefused) {
  const auto source = make("tone.wav", "-r 8000 -b 16 -c 1", "1 sine 440");
  for (const bool plainWave : {false, true}) {
    SCOPED_TRACE(plainWave ? "prepare_wav.so" : "prepare.so");
    const Prepared refused = prepare(source, {}, plainWave, ToneromPrepareSourceDescriptor + 4);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.error(), "the source is not on its descriptor");
    EXPECT_EQ(prepare(source, {}, plainWave).status, 0);
  }
}

}  // namespace
}  // namespace tonerom::testing
