// What --prepare writes before the samples, read back by the header reader of --info, and the
// summary it prints.
#include "preparation/summary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "info/wave_header.h"
#include "runtime/pcm_header.h"
#include "wave_test_files.h"

namespace tonerom {
namespace {

// Checks the fixed forms that --prepare's results take: the WAV header in front of the samples,
// and the text of the summary. The header is built for a sample count, put before made-up sound
// data and parsed back, so that writer and reader must agree. For the summary no sound is decoded:
// outcomeOf gives a plain outcome, a test sets the fields it is about, and the text of
// preparedSummary is searched or compared. Some tests go on changing one outcome from check to
// check, so there the order of the assignments matters.
TEST(PreparedWave, HeaderReadsBackAsEightBitMonoPcm) {
  for (const std::uint32_t samples : {1U, 8000U, 131027U, kPreparedCapacity}) {
    SCOPED_TRACE(samples);
    const auto header = eightBitMonoWaveHeader(11025, samples);
    std::string file(header.begin(), header.end());
    file += testing::toneBytes(samples, 10);
    // RIFF chunks are padded to an even length, and the pad byte is not part of the declared size.
    // With 131027 samples the file is 44 + 131027 + 1 = 131072 bytes, as long as with the full
    // 131028, while both data sizes read back must still be 131027.
    if (samples % 2 == 1) file += '\0';
    EXPECT_LE(file.size(), 131072U);
    SpanByteSource source(testing::bytesOf(file));
    const WaveInfo wave = readWaveHeader(source);
    EXPECT_TRUE(wave.isWave);
    EXPECT_EQ(wave.formatTag, kFormatPcm);
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.sampleRate, 11025U);
    EXPECT_EQ(wave.bytesPerSecond, 11025U);
    EXPECT_EQ(wave.bitsPerSample, 8);
    EXPECT_EQ(wave.blockAlign, 1);
    EXPECT_EQ(wave.dataOffset, 44U);
    EXPECT_EQ(wave.dataDeclaredSize, samples);
    EXPECT_EQ(wave.dataPresentSize, samples);
    EXPECT_TRUE(wave.problems.empty()) << wave.problems.front();
  }
}

// Zero-initialization leaves each field not set here at 0, so a test switches on only the parts of
// the summary it wants. Lengths follow from the 44100 Hz source rate: 88200 frames are 2 s, and -1
// stands for a length that is not known.
ToneromPrepareOutcome outcomeOf(std::int64_t sourceFrames, std::uint32_t samples) {
  ToneromPrepareOutcome outcome{};
  std::strcpy(outcome.container, "WAV");
  std::strcpy(outcome.encoding, "Signed 16 bit PCM");
  outcome.channels = 2;
  outcome.sourceRate = 44100;
  outcome.sourceFrames = sourceFrames;
  outcome.rate = 8000;
  outcome.samples = samples;
  outcome.gain = 1.0;
  return outcome;
}

// The first case pins the whole text, so a change of wording or line order shows here. 2646000
// frames are 60 s; at 2183 Hz they make 130980 samples, which fit in 131028, while 2184 Hz would
// make 131040. Positions count from 1, so the 44 header bytes put the first sample at 45 and the
// last at 44 + 131028 = 131072.
TEST(PreparedSummary, SaysWhatWasReadWhatWasWrittenAndTheAnswers) {
  ToneromPrepareOutcome cut = outcomeOf(2646000, kPreparedCapacity);
  cut.cut = 1;
  cut.fullRate = 2183;
  cut.clipped = 1;
  cut.highestOverDb = 0.6;
  EXPECT_EQ(preparedSummary("song.wav", cut, Level::Keep),
            "song.wav: WAV, Signed 16 bit PCM,\n"
            "  2 channels, 44100 Hz, 60.000 s\n"
            "working.wav: 8-bit unsigned mono PCM, 8000 Hz,\n"
            "  131028 samples (16.379 s), 131072 bytes\n"
            "Cut to fit: 16.379 s of 60.000 s kept, the last 5 ms faded to silence.\n"
            "--rate 2183 would keep the whole sound.\n"
            "Level: +0.0 dB, the source's own (--keep-level).\n"
            "Overs: 1 sample beyond full scale, the highest +0.60 dB;\n"
            "  the default level (no --keep-level, no --gain) clips none.\n"
            "\n"
            "Answers that keep exactly the sound data (every other position becomes 128):\n"
            "  low = 45\n"
            "  high = 131072\n");

  // An odd count separates the file's size from its last sample: 44 + 15999 is 16043, the answer
  // for high, and the pad byte makes the file 16044 bytes.
  ToneromPrepareOutcome whole = outcomeOf(88200, 15999);
  whole.gain = 4.0;
  whole.gainDb = 12.04;
  const std::string normalized = preparedSummary("a.flac", whole, Level::Default);
  EXPECT_NE(normalized.find("8000 Hz,\n  15999 samples (2.000 s), 16044 bytes\n"),
            std::string::npos)
      << normalized;
  EXPECT_NE(normalized.find("Level: +12.0 dB to full scale.\n"), std::string::npos) << normalized;
  EXPECT_NE(normalized.find("  high = 16043\n"), std::string::npos) << normalized;
  EXPECT_EQ(normalized.find("Cut"), std::string::npos);
  EXPECT_EQ(normalized.find("Overs"), std::string::npos);

  // One sample too many: 297946 frames at 19394 Hz come to about 131028.7, rounded to 131029. Kept
  // and whole length would both print as 6.756 s, so the line has to give sample counts instead of
  // two equal times.
  ToneromPrepareOutcome close = outcomeOf(297946, kPreparedCapacity);
  close.rate = 19394;
  close.cut = 1;
  close.fullRate = 19393;
  const std::string oneShort = preparedSummary("x\x1B[2J.wav", close, Level::Default);
  EXPECT_NE(oneShort.find("Cut to fit: 131028 of 131029 samples (6.756 s) kept,"),
            std::string::npos)
      << oneShort;
  // The name comes out in shell quoting with the escape byte as octal 033, so a file name cannot
  // send control sequences to the terminal.
  EXPECT_TRUE(oneShort.starts_with("'x'$'\\033''[2J.wav': WAV,")) << oneShort;

  // With neither a length nor a full rate, the summary must say so and not compute a time from -1.
  // Copied samples had no gain applied, hence no Level line either.
  ToneromPrepareOutcome endless = outcomeOf(-1, kPreparedCapacity);
  endless.cut = 1;
  endless.copied = 1;
  const std::string unknown = preparedSummary("-", endless, Level::Default);
  EXPECT_NE(unknown.find("of an unknown length kept"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("No rate from 1000 Hz"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("byte for byte: no gain, no filter, no gate."), std::string::npos)
      << unknown;
  EXPECT_EQ(unknown.find("Level"), std::string::npos) << unknown;
}

// The lines of the sound road, each within 80 columns, and what removes the overs.
TEST(PreparedSummary, TellsTheSoundRoad) {
  ToneromPrepareOutcome outcome = outcomeOf(88200, 16000);
  outcome.channels = 6;
  outcome.gainDb = 12.0;
  outcome.clipped = 123456;
  outcome.highestOverDb = 3.26;
  outcome.channel = 3;
  outcome.holdEq = 1;
  outcome.silenced = 72496;
  outcome.pieces = 3;
  outcome.gateDb = -66;
  // The figures are derived from the fields: 72496 silenced samples at 8000 Hz are 9.062 s, and a
  // gain of 12.0 dB less the 3.26 dB over leaves 8.74, printed as 8.7 so that the advised gain
  // clips nothing.
  const std::string text = preparedSummary("a.wav", outcome, Level::Gain);
  constexpr const char* kSilence =
      "Silence: 9.062 s made exact silence (128) in 3 pieces, where the sound\n"
      "  stays below -66 dBFS for 150 ms or more.\n";
  for (const char* line :
       {"Level: +12.0 dB, as --gain asks.\n", "Channel 3 of 6 taken alone, in place of the mix.\n",
        "Hold correction: ", kSilence,
        "Overs: 123456 samples beyond full scale, the highest +3.26 dB;\n",
        "\n  --gain +8.7 or less, or the default level, clips none.\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // Measures each line without its newline. The walk relies on the text ending in a newline, since
  // each step starts just past the one found.
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    EXPECT_LE(end - from, 80U) << text.substr(from, end - from);
    from = end + 1;
  }
  // The make-up of an RC in place of the hold's; the limiter; the gate off, or at its own
  // threshold.
  outcome.rcHz = 3000;
  // holdEq is still 1 from above, yet the RC line must replace the hold's line, not join it. One
  // piece takes the singular, and a threshold of -50.5 keeps its decimal where -66 shows none.
  outcome.rcFlatHz = 3400;
  outcome.limitDb = 6;
  outcome.limitLu = 3.14;
  outcome.pieces = 1;
  outcome.gateDb = -50.5;
  const std::string road = preparedSummary("a.wav", outcome, Level::Default);
  for (const char* line :
       {"RC make-up: a 3000 Hz RC and the hold, flat within 0.5 dB to 3400 Hz.\n",
        "Limiter: 6 dB in, +3.1 LU.\n", "(128) in 1 piece, where", "below -50.5 dBFS for 150"}) {
    EXPECT_NE(road.find(line), std::string::npos) << line << "\n" << road;
  }
  EXPECT_EQ(road.find("Hold correction"), std::string::npos) << road;
  outcome.gateOff = 1;
  outcome.gateDb = 0;
  outcome.silenced = 0;
  outcome.pieces = 0;
  EXPECT_NE(preparedSummary("a.wav", outcome, Level::Default)
                .find("\nSilence: none made, --gate off keeps the dither.\n"),
            std::string::npos);
  // A gate that is on but silenced nothing gets no line at all, unlike a gate that is off, which
  // is stated.
  outcome.gateOff = 0;
  EXPECT_EQ(preparedSummary("a.wav", outcome, Level::Default).find("Silence"), std::string::npos);
  outcome.rcHz = 0;
  outcome.limitDb = 0;

  // Silence throughout: nothing to bring up.
  outcome.silenced = outcome.samples;
  // All samples silenced is the case with nothing to raise. The overs and the gain left from the
  // checks above are cleared because they would contradict it.
  outcome.clipped = 0;
  outcome.gainDb = 0.0;
  EXPECT_NE(preparedSummary("a.wav", outcome, Level::Default)
                .find("Level: nothing above half a step to bring to full scale.\n"),
            std::string::npos);
  outcome.silenced = 0;
  outcome.gainCapped = 1;
  outcome.gainDb = 40.0;
  EXPECT_NE(preparedSummary("a.wav", outcome, Level::Default)
                .find("Level: +40.0 dB, the most it gives: the peak stays below full scale.\n"),
            std::string::npos);
}

// A sound shorter than the chips: the rate that fills them with all of it, unless it is the
// rate written, or there is none up to 96000.
TEST(PreparedSummary, TellsTheRateThatFillsTheChips) {
  // Both rows with a fullRate of 96000 hold the same rate but differ in length: 44100 frames are 1
  // s and give only 96000 samples there, short of 131028, while 60194 frames give about 131035.
  // The line therefore cannot be chosen from fullRate alone.
  const struct {
    std::int64_t frames;
    std::uint32_t samples;
    std::uint32_t rate;
    std::uint32_t fullRate;
    const char* line;  // "" for none
  } kCases[] = {
      {298000, 54059, 8000, 19392, "--rate 19392 fills the chips with the whole sound.\n"},
      {298000, 131025, 19392, 19392, ""},
      {44100, 8000, 8000, 96000, "Not even --rate 96000 fills the chips with the whole sound.\n"},
      {60194, 10920, 8000, 96000, "--rate 96000 fills the chips with the whole sound.\n"},
      {-1, 10920, 8000, 0, ""},
  };
  for (const auto& fill : kCases) {
    SCOPED_TRACE(fill.frames);
    ToneromPrepareOutcome outcome = outcomeOf(fill.frames, fill.samples);
    outcome.rate = fill.rate;
    outcome.fullRate = fill.fullRate;
    const std::string summary = preparedSummary("a.wav", outcome, Level::Default);
    // Right after what was written, before the sound road's lines.
    const std::size_t after = summary.find(" bytes\n") + 7;
    EXPECT_EQ(summary.substr(after, std::string_view(fill.line).size()), fill.line) << summary;
    // For a row with an empty line the comparison above matches trivially, so this check is what
    // proves the absence. The words searched for occur in both wordings.
    EXPECT_EQ(summary.find("fills the chips") == std::string::npos, *fill.line == '\0');
  }
}

// With --chip or --chips, one line after working.wav's tells the set and how long it holds at
// the rate made; the rate that fills is that of the set's capacity. Without them no such line.
TEST(PreparedSummary, TellsTheSetItFills) {
  // The time is the set's capacity less the 44 header bytes, over the rate, whatever the sound's
  // own length: (524288 - 44) / 8000 is 65.531 s. Four chips of 131072 bytes give the same as one
  // of 524288, and without a part name the chips are described by size.
  const struct {
    ChipSet set;
    std::string_view part;
    std::uint32_t rate;
    const char* line;
  } kCases[] = {
      {{524288, 1}, "27C040", 8000, "Set: one 27C040 (512 KiB), 65.531 s at 8000 Hz.\n"},
      {{524288, 1}, "27C040", 11025, "Set: one 27C040 (512 KiB), 47.550 s at 11025 Hz.\n"},
      {{131072, 4}, "27C010", 8000, "Set: four 27C010 (512 KiB), 65.531 s at 8000 Hz.\n"},
      {{8192, 16}, "", 8000, "Set: sixteen chips of 8 KiB (128 KiB), 16.379 s at 8000 Hz.\n"},
      {{1048576, 8}, "27C080", 8000, "Set: eight 27C080 (8 MiB), 1048.571 s at 8000 Hz.\n"},
  };
  for (const auto& each : kCases) {
    ToneromPrepareOutcome outcome = outcomeOf(88200, 16000);
    outcome.rate = each.rate;
    const std::string text =
        preparedSummary("a.wav", outcome, Level::Default, false, {each.set, true, each.part});
    EXPECT_NE(text.find(" bytes\n" + std::string(each.line)), std::string::npos) << text;
  }
  // At 96000 Hz these 3 s make 288000 samples, more than the default 131028 but fewer than the
  // 524244 this set holds, so the expected line appears only if the set's capacity is used.
  ToneromPrepareOutcome shorter = outcomeOf(3 * 44100, 24000);
  shorter.fullRate = 174747;  // beyond any rate: only the set's capacity decides the line
  const std::string text =
      preparedSummary("a.wav", shorter, Level::Default, false, {{524288, 1}, true, {}});
  EXPECT_NE(text.find("Not even --rate 96000 fills the chips"), std::string::npos) << text;
  shorter.fullRate = 43680;
  EXPECT_EQ(preparedSummary("a.wav", shorter, Level::Default).find("Set:"), std::string::npos);
}

}  // namespace
}  // namespace tonerom
