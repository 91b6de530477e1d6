// tonerom --prepare SOURCE --bin ...: the one command leaves what its two steps leave, byte for
// byte, and says what they say; a preparation that fails ends it before the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/run_binary.h"
#include "support/sound.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

class OneCommandBinary : public SoundSourceTest {
 protected:
  OneCommandBinary()
      : SoundSourceTest("song.flac", "-n -r 44100 -b 16 -c 2 @ synth 3 pluck C3 vol 0.5") {}

  static RunResult run(const TempDir& dir, const std::vector<std::string>& arguments,
                       std::string input = "") {
    RunOptions options;
    options.arguments = arguments;
    options.input = std::move(input);
    return runTonerom(dir.path(), options);
  }
};

std::vector<std::string> with(std::vector<std::string> words,
                              const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// Every file the two steps leave, with the same bytes; the summary, then the run's transcript.
TEST_F(OneCommandBinary, TheSameBytesAsTheTwoSteps) {
  const struct {
    std::vector<std::string> prepare;  // options of the preparation
    std::vector<std::string> run;      // options of the run
    std::string answers;               // piped to the run of the two steps
  } kCases[] = {
      {{}, {"--bin"}, "45\r\n24044\r\n"},
      {{"--rate", "11025"}, {"--hex", "--chip", "27C512", "--preview"}, "45\r\n33119\r\n"},
      {{"--normalize"}, {"--bin", "--hex", "--chip", "256KiB"}, "45\r\n24044\r\n"},
      {{}, {"--preview"}, "45\r\n24044\r\n"},
      {{}, {"--low", "1000"}, "1000\r\n24044\r\n"},
      {{"--rate", "4000"}, {"--high", "&H1000", "--bin"}, "45\r\n&H1000\r\n"},
      // The answers the summary gives, and the preview at the rate that fills the chips.
      {{"--rate", "fill"}, {"--preview", "--bin"}, ""},
  };
  for (const auto& road : kCases) {
    SCOPED_TRACE(road.answers + " " + (road.run.empty() ? "" : road.run.front()));
    TempDir two;
    // The set fills the preparation too: its first step is told of the chips.
    std::vector<std::string> prepareOptions = road.prepare;
    for (std::size_t i = 0; i + 1 < road.run.size(); ++i) {
      if (road.run[i] == "--chip")
        prepareOptions = with(prepareOptions, {"--chip", road.run[i + 1]});
    }
    const RunResult prepared = run(two, with({"--prepare", source_}, prepareOptions));
    ASSERT_EQ(prepared.exit, (Exit{0, 0})) << prepared.error;
    std::vector<std::string> runOptions;
    for (std::size_t i = 0; i < road.run.size(); ++i) {
      // The two steps' run takes its answers piped in.
      if (road.run[i] == "--low" || road.run[i] == "--high") {
        ++i;
        continue;
      }
      runOptions.push_back(road.run[i]);
    }
    std::string answers = road.answers;
    if (answers.empty()) {
      const std::size_t high = prepared.output.find("  high = ") + 9;
      answers =
          "45\r\n" + prepared.output.substr(high, prepared.output.find('\n', high) - high) + "\r\n";
    }
    const RunResult converted = run(two, runOptions, answers);
    ASSERT_EQ(converted.exit, (Exit{0, 0})) << converted.output;

    TempDir one;
    const RunResult both = run(one, with(with({"--prepare", source_}, road.prepare), road.run));
    EXPECT_EQ(both.exit, (Exit{0, 0}));
    EXPECT_EQ(both.output, prepared.output + converted.output);
    EXPECT_EQ(both.error, prepared.error + converted.error);
    ASSERT_EQ(one.names(), two.names());
    for (const std::string& name : one.names()) {
      EXPECT_TRUE(one.read(name) == two.read(name)) << name;
    }
  }
}

// One command fills a 27C040 whole: working.wav's 524288 bytes, its header as 128, are the
// chip's, with no erased rest, and the summary tells the set.
TEST_F(OneCommandBinary, OneCommandFillsA27C040) {
  const std::string longer = (sources_ / "long.wav").string();
  ASSERT_TRUE(runSox("-n -r 16000 -b 16 -c 1 " + longer + " synth 70 pluck C3 vol 0.5"));
  TempDir dir;
  const RunResult both = run(dir, {"--prepare", longer, "--bin", "--chip", "27C040"});
  ASSERT_EQ(both.exit, (Exit{0, 0})) << both.error;
  EXPECT_NE(both.output.find("  524244 samples (65.531 s), 524288 bytes\n"
                             "Set: one 27C040 (512 KiB), 65.531 s at 8000 Hz.\n"
                             "Cut to fit: 65.531 s of 70.000 s kept"),
            std::string::npos)
      << both.output;
  EXPECT_NE(both.output.find("  high = 524288\nlow = 45\r\nhigh = 524288\r\n"), std::string::npos)
      << both.output;
  EXPECT_TRUE(both.output.ends_with(progressLines(1, 64)));
  const std::string wave = dir.read("working.wav");
  ASSERT_EQ(wave.size(), 524288U);
  const std::string chip = dir.read("chip_0.bin");
  EXPECT_TRUE(chip == std::string(44, '\x80') + wave.substr(44));
  EXPECT_FALSE(dir.exists("chip_1.bin"));
  EXPECT_TRUE(dir.exists("blck_3F.asm"));
  EXPECT_FALSE(dir.exists("blck_40.asm"));
}

// --rate fill fits the set's capacity: three minutes into one 27C040 at the rate that keeps the
// whole sound, where the 131072 bytes would take 1000 Hz and cut it.
TEST_F(OneCommandBinary, FillFitsALongSourceIntoTheSet) {
  const std::string longer = (sources_ / "three-minutes.wav").string();
  ASSERT_TRUE(runSox("-n -r 8000 -b 16 -c 1 " + longer + " synth 180 sine 300 vol 0.5"));
  TempDir dir;
  const RunResult filled =
      run(dir, {"--prepare", longer, "--rate", "fill", "--chip", "27C040", "--force"});
  ASSERT_EQ(filled.exit, (Exit{0, 0})) << filled.error;
  EXPECT_EQ(filled.output.find("Cut to fit"), std::string::npos) << filled.output;
  EXPECT_NE(filled.output.find("working.wav: 8-bit unsigned mono PCM, 2912 Hz,\n"),
            std::string::npos)
      << filled.output;
  EXPECT_NE(filled.output.find("Set: one 27C040 (512 KiB), 180.029 s at 2912 Hz.\n"),
            std::string::npos)
      << filled.output;
  EXPECT_LE(dir.read("working.wav").size(), 524288U);
  // Without the set it is cut at the lowest rate.
  TempDir plain;
  const RunResult cut = run(plain, {"--prepare", longer, "--rate", "fill"});
  ASSERT_EQ(cut.exit, (Exit{0, 0})) << cut.error;
  EXPECT_NE(cut.output.find("1000 Hz"), std::string::npos) << cut.output;
  EXPECT_NE(cut.output.find("Cut to fit"), std::string::npos) << cut.output;
  EXPECT_EQ(cut.output.find("Set:"), std::string::npos) << cut.output;
}

// --rate fill needs the sound's length: a source that cannot be read twice is refused.
TEST_F(OneCommandBinary, FillRefusesAStreamOfUnknownLength) {
  TempDir dir;
  const std::string wave = (sources_ / "song.wav").string();
  ASSERT_TRUE(runSox("-n -r 22050 -b 16 -c 1 " + wave + " synth 2 sine 440"));
  RunOptions options;
  options.input = readFile(wave);
  options.inputAsPipe = true;
  options.arguments = {"--prepare", "/dev/stdin", "--rate", "fill", "--bin"};
  const RunResult piped = runTonerom(dir.path(), options);
  EXPECT_EQ(piped.exit, (Exit{1, 0}));
  EXPECT_EQ(piped.error,
            "tonerom: /dev/stdin: it cannot be read twice, so --rate fill cannot know its "
            "length\n");
  EXPECT_TRUE(dir.names().empty());
}

// Nothing is run when the preparation fails, and the run never starts on a lock of its own.
TEST_F(OneCommandBinary, AFailedPreparationEndsItBeforeTheRun) {
  TempDir missing;
  const RunResult none = run(missing, {"--prepare", "no-such.flac", "--bin"});
  EXPECT_EQ(none.exit, (Exit{1, 0}));
  EXPECT_EQ(none.output, "");
  EXPECT_TRUE(missing.names().empty());

  TempDir kept;
  kept.write("working.wav", "an earlier input");
  const RunResult refused = run(kept, {"--prepare", source_, "--hex", "--low", "1"});
  EXPECT_EQ(refused.exit, (Exit{1, 0}));
  EXPECT_EQ(refused.error, "tonerom: working.wav exists; --force replaces it\n");
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(kept.names(), std::vector<std::string>{"working.wav"});

  // Another run's lock: neither step begins.
  TempDir locked;
  const int directory = ::open(locked.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(::flock(directory, LOCK_EX | LOCK_NB), 0);
  const RunResult held = run(locked, {"--prepare", source_, "--bin"});
  ::close(directory);
  EXPECT_EQ(held.exit, (Exit{1, 0}));
  EXPECT_EQ(held.error, "tonerom: another run of tonerom works in this directory\n");
  EXPECT_TRUE(locked.names().empty());

  // With --force the earlier input is replaced and the run follows.
  const RunResult forced = run(kept, {"--prepare", source_, "--force", "--bin"});
  EXPECT_EQ(forced.exit, (Exit{0, 0})) << forced.error;
  EXPECT_TRUE(kept.exists("blck_F.bin"));
}

}  // namespace
}  // namespace tonerom::testing
