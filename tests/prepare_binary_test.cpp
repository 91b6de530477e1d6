// --prepare through the built binary: the sound module loaded by it alone, what a signal, a
// file-size limit and a link named working.wav leave, and a file that --info and a run read as
// the summary said.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/host.h"
#include "support/run_binary.h"
#include "support/sanitizers.h"
#include "support/sound.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;

class PrepareBinary : public SoundSourceTest {
 protected:
  PrepareBinary()
      : SoundSourceTest("song.wav", "-n -r 44100 -b 16 -c 2 @ synth 3 sine 440 vol 0.5") {}
};

// The plain run, --info, --bin and --hex load neither sound library; --prepare loads the
// resampler, and the sound file library for a source that is not a plain WAV file.
TEST_F(PrepareBinary, OnlyPrepareLoadsTheSoundLibraries) {
  const std::string aiff = (sources_ / "song.aiff").string();
  ASSERT_TRUE(runSox("-n -r 44100 -b 16 -c 2 " + aiff + " synth 0.5 sine 440 vol 0.5"));
  struct Case {
    std::vector<std::string> arguments;
    bool soundFiles;
    bool resampler;
  };
  const Case cases[] = {
      {{}, false, false},
      {{"--bin", "--hex"}, false, false},
      {{"--info"}, false, false},
      {{"--help"}, false, false},
      {{"--prepare", source_, "--force"}, false, true},
      {{"--prepare", aiff, "--force"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "a plain run" : c.arguments.front());
    RunOptions options;
    options.input = kAnswers;
    options.environment = {"LD_DEBUG=libs"};
    const RunResult result = run(c.arguments, options);
    EXPECT_EQ(result.exit, (Exit{0, 0})) << result.error.substr(result.error.size() - 500);
    EXPECT_EQ(result.error.find("libsndfile") != std::string::npos, c.soundFiles);
    EXPECT_EQ(result.error.find("libsoxr") != std::string::npos, c.resampler);
  }
}

TEST_F(PrepareBinary, WithoutItsModuleSaysWhy) {
  TempDir elsewhere;
  fs::copy_file(toneromBinary(), elsewhere / "tonerom");
  RunOptions options;
  options.binary = (elsewhere / "tonerom").string();
  const RunResult result = run({"--prepare", source_}, options);
  EXPECT_EQ(result.exit, (Exit{1, 0}));
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(result.error.starts_with("tonerom: the sound module of --prepare cannot be loaded: "))
      << result.error;
  EXPECT_NE(result.error.find("No such file or directory"), std::string::npos) << result.error;
  EXPECT_TRUE(dir_.names().empty());
}

// The shim's rules for `signal` at the first write of the new file: unnamed, or named (".tmp")
// where the unnamed open is refused as a file system without such files refuses it.
std::string shimRules(std::string_view signal, std::string_view road) {
  std::string rules;
  if (road == ".tmp") rules = "open:1:EOPNOTSUPP:(unnamed),";
  rules += "write:1:";
  rules += signal;
  rules += ':';
  rules += road;
  return rules;
}

// A signal while the new file is written, unnamed or (where the file system offers no unnamed
// files) named, ends the process by that signal and leaves nothing of it, a closed pipe and the
// real-time signals included; a file-size limit fails the write. Either way the old file stays.
TEST_F(PrepareBinary, AnInterruptedWriteLeavesTheOldFile) {
  const std::pair<const char*, int> signals[] = {
      {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM},     {"SIGHUP", SIGHUP},
      {"SIGPIPE", SIGPIPE}, {"SIGRTMAX", __SIGRTMAX},
  };
  for (const auto& [name, signal] : signals) {
    for (const char* road : {"(unnamed)", ".tmp"}) {
      SCOPED_TRACE(std::string(name) + " " + road);
      dir_.write("working.wav", "old bytes");
      const std::string rules = shimRules(name, road);
      RunOptions options;
      options.environment = {"LD_PRELOAD=" FAIL_SHIM_PATH, "TONEROM_FAIL=" + rules,
                             asanOptionsWithShimFirst()};
      const RunResult result = run({"--prepare", source_, "--force"}, options);
      EXPECT_EQ(result.exit, (Exit{-1, signal})) << result.error;
      EXPECT_EQ(dir_.read("working.wav"), "old bytes");
      EXPECT_EQ(dir_.names(), std::vector<std::string>{"working.wav"});
    }
  }

  // SIGKILL leaves nothing of an unnamed file; a named one stays until the next --prepare.
  for (const char* road : {"(unnamed)", ".tmp"}) {
    SCOPED_TRACE(std::string("SIGKILL ") + road);
    dir_.write("working.wav", "old bytes");
    const std::string rules = shimRules("SIGKILL", road);
    RunOptions options;
    options.environment = {"LD_PRELOAD=" FAIL_SHIM_PATH, "TONEROM_FAIL=" + rules,
                           asanOptionsWithShimFirst()};
    EXPECT_EQ(run({"--prepare", source_, "--force"}, options).exit, (Exit{-1, SIGKILL}));
    EXPECT_EQ(dir_.read("working.wav"), "old bytes");
    EXPECT_EQ(dir_.names().size(), std::string_view(road) == ".tmp" ? 2U : 1U);
    ASSERT_EQ(run({"--prepare", source_, "--force"}).exit, (Exit{0, 0}));
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"working.wav"});
  }

  RunOptions limited;
  limited.inChild = [] { limitFileSize(100000); };
  dir_.write("working.wav", "old bytes");
  const RunResult result = run({"--prepare", source_, "--force", "--rate", "48000"}, limited);
  EXPECT_EQ(result.exit, (Exit{1, 0}));
  EXPECT_EQ(result.error, "tonerom: working.wav: File too large; nothing was changed\n");
  EXPECT_EQ(dir_.read("working.wav"), "old bytes");
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"working.wav"});
}

// working.wav as a symbolic link: the rename replaces the link, its target keeps its bytes;
// without --force even a dangling link is not replaced.
TEST_F(PrepareBinary, ALinkNamedWorkingWavIsReplacedNotWrittenThrough) {
  fs::create_symlink(sources_ / "missing.wav", dir_ / "working.wav");
  RunResult refused = run({"--prepare", source_});
  EXPECT_EQ(refused.exit, (Exit{1, 0}));
  EXPECT_EQ(refused.error, "tonerom: working.wav exists; --force replaces it\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "working.wav"));

  writeFile(sources_ / "target.wav", "the target");
  fs::remove(dir_ / "working.wav");
  fs::create_symlink(sources_ / "target.wav", dir_ / "working.wav");
  const RunResult replaced = run({"--prepare", source_, "--force"});
  EXPECT_EQ(replaced.exit, (Exit{0, 0})) << replaced.error;
  EXPECT_FALSE(fs::is_symlink(dir_ / "working.wav"));
  EXPECT_EQ(readFile(sources_ / "target.wav"), "the target");
}

// Every command makes descriptors 0 to 2 open before it opens a file: with them closed, neither
// the directory's lock nor the new file takes one, and what would go there is lost.
TEST_F(PrepareBinary, EveryCommandRunsWithItsStandardDescriptorsClosed) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<int> closed;
  };
  const Case cases[] = {
      {"--prepare, 1 and 2 closed", {"--prepare", source_, "--force"}, {1, 2}},
      {"--prepare, 0 to 2 closed", {"--prepare", source_, "--force"}, {0, 1, 2}},
      {"--info, 1 closed", {"--info"}, {1}},
      {"--info, 0 to 2 closed", {"--info"}, {0, 1, 2}},
  };
  ASSERT_EQ(run({"--prepare", source_}).exit, (Exit{0, 0}));
  const std::string prepared = dir_.read("working.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.inChild = [closed = c.closed] {
      for (int descriptor : closed) ::close(descriptor);
    };
    const RunResult result = run(c.arguments, options);
    EXPECT_EQ(result.exit, (Exit{0, 0}));
    EXPECT_TRUE(dir_.read("working.wav") == prepared);
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"working.wav"});
  }
}

// What the summary says is what --info and a run find: the same answers, and with them the
// listings hold exactly the samples and 128 around them.
TEST_F(PrepareBinary, TheSummaryAgreesWithInfoAndTheRun) {
  const RunResult prepared = run({"--prepare", source_, "--rate", "11025"});
  ASSERT_EQ(prepared.exit, (Exit{0, 0})) << prepared.error;
  EXPECT_EQ(prepared.error, "");
  const std::string answers = "  low = 45\n  high = 33119\n";  // 3 s at 11025 Hz
  EXPECT_NE(prepared.output.find(answers), std::string::npos) << prepared.output;
  const RunResult info = run({"--info"});
  ASSERT_EQ(info.exit, (Exit{0, 0})) << info.error;
  EXPECT_NE(info.output.find(answers), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;

  const std::string file = dir_.read("working.wav");
  ASSERT_EQ(file.size(), 33120U);  // the header, 33075 samples and the pad byte
  RunOptions options;
  options.input = "45\r\n33119\r\n";
  options.arguments = {"--bin"};
  ASSERT_EQ(runTonerom(dir_.path(), options).exit, (Exit{0, 0}));
  std::string image;
  for (int block = 0; block < 16; ++block) {
    image += dir_.read("blck_" + std::string(1, "0123456789ABCDEF"[block]) + ".bin");
  }
  std::string expected(kPositions, static_cast<char>(128));
  expected.replace(44, 33075, file.substr(44, 33075));
  EXPECT_TRUE(image == expected);
}

// Whole runs of the sound road: channels that cancel told on standard error and --channel that
// takes one; an 8-bit source copied byte for byte at the default level and at --keep-level, but
// processed with --hold-eq.
TEST_F(PrepareBinary, TheSoundRoadThroughTheTool) {
  const std::string anti = (sources_ / "anti.wav").string();
  ASSERT_TRUE(runSox("-n -r 44100 -e floating-point -b 32 -c 2 " + anti +
                     " synth 2 sine 440 remix 1 1v-1 vol 0.7"));
  const RunResult mixed = run({"--prepare", anti});
  EXPECT_EQ(mixed.exit, (Exit{0, 0})) << mixed.error;
  EXPECT_EQ(mixed.error, "tonerom: " + anti +
                             ": its channels cancel in the mix, the mix is silent;\n"
                             "  --channel 1 (-6.1 dBFS RMS) is the loudest\n");
  EXPECT_NE(mixed.output.find("Level: +40.0 dB, the most it gives"), std::string::npos)
      << mixed.output;
  const RunResult one = run({"--prepare", anti, "--channel", "2", "--force"});
  EXPECT_EQ(one.exit, (Exit{0, 0})) << one.error;
  EXPECT_EQ(one.error, "");
  EXPECT_NE(one.output.find("Channel 2 of 2 taken alone"), std::string::npos) << one.output;
  const RunResult none = run({"--prepare", anti, "--channel", "3", "--force"});
  EXPECT_EQ(none.exit, (Exit{1, 0}));
  EXPECT_EQ(none.error, "tonerom: " + anti + ": --channel 3: the source has 2 channels\n");

  const std::string u8 = (sources_ / "u8.wav").string();
  ASSERT_TRUE(runSox("-n -r 8000 -b 8 -e unsigned -c 1 " + u8 + " synth 1 sine 440 vol 0.3"));
  const std::string bytes = readFile(u8);
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--keep-level"}}) {
    std::vector<std::string> arguments = {"--prepare", u8, "--force"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const RunResult copied = run(arguments);
    EXPECT_EQ(copied.exit, (Exit{0, 0})) << copied.error;
    EXPECT_TRUE(dir_.read("working.wav") == bytes);
    EXPECT_NE(copied.output.find("byte for byte: no gain, no filter, no gate."), std::string::npos);
  }
  const RunResult corrected = run({"--prepare", u8, "--force", "--hold-eq"});
  EXPECT_EQ(corrected.exit, (Exit{0, 0})) << corrected.error;
  EXPECT_FALSE(dir_.read("working.wav") == bytes);
  EXPECT_NE(corrected.output.find("Hold correction"), std::string::npos) << corrected.output;
  // The gate leaves a copy a copy; --rc and --limit make it processed.
  const RunResult gated = run({"--prepare", u8, "--force", "--gate", "-50"});
  EXPECT_EQ(gated.exit, (Exit{0, 0})) << gated.error;
  EXPECT_TRUE(dir_.read("working.wav") == bytes);
  EXPECT_NE(gated.output.find("no gate."), std::string::npos) << gated.output;
  for (const char* option : {"--rc", "--limit"}) {
    const RunResult processed = run(
        {"--prepare", u8, "--force", option, std::string_view(option) == "--rc" ? "3000" : "6"});
    EXPECT_EQ(processed.exit, (Exit{0, 0})) << processed.error;
    EXPECT_FALSE(dir_.read("working.wav") == bytes) << option;
  }
  // A corner above 0.45 times the rate the child finds: refused there, before a byte is written.
  const std::string before = dir_.read("working.wav");
  const RunResult high = run({"--prepare", anti, "--force", "--rc", "4000"});
  EXPECT_EQ(high.exit, (Exit{1, 0}));
  EXPECT_EQ(high.error,
            "tonerom: " + anti +
                ": --rc 4000 lies above 0.45 x 8000 Hz (3600 Hz); nothing was changed\n");
  EXPECT_TRUE(dir_.read("working.wav") == before);
  const RunResult conflict = run({"--prepare", u8, "--gain", "3", "--keep-level"});
  EXPECT_EQ(conflict.exit, (Exit{2, 0}));
  EXPECT_EQ(conflict.error, "tonerom: --gain and --keep-level cannot be used together\n");
}

}  // namespace
}  // namespace tonerom::testing
