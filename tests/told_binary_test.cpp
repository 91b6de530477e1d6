// What a new user is told, through the built binary: a note on an input that is not 8-bit
// mono, names that cannot drive the terminal, figures that do not contradict themselves, a
// suggestion for a mistyped option.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_output.h"
#include "support/host.h"
#include "support/pseudo_terminal.h"
#include "support/run_binary.h"
#include "support/sound.h"
#include "support/temp_dir.h"
#include "wave_test_files.h"

namespace tonerom::testing {
namespace {

// The figures are the two answers that the test below gives to every run.
const std::string kTranscript = "low = 45\r\nhigh = 131072\r\n" + progressLines(1, 16);
// Starts at the semicolon: each case puts the file's name and kind before it.
const std::string kKindNoteEnd =
    "; its bytes are converted as they are (tonerom --prepare working.wav --force makes it "
    "8-bit mono)\n";

struct ToldCase {
  const char* name = "";
  std::vector<std::string> sox = {};  // sox commands, their files in the run's directory
  std::string renamed = {};           // the name the last file made gets, where it needs one
  std::pair<std::string, std::string> text = {};  // a file of these bytes, where named
  std::size_t cutTo = 0;  // the last file made cut to this many bytes, where not 0
  std::vector<std::string> arguments = {};
  std::string input = "45\r\n131072\r\n";
  bool errorToOutput = false;
  int status = 0;
  std::string output = {};       // exactly, unless empty
  std::string error = {};        // exactly
  std::string outputHolds = {};  // a part of the output, where it is not given whole
  // After a sheet, the files to burn follow `error`, `part` named in them.
  bool burns = false;
  std::string part = {};
};

// A short 8-bit mono WAV file, as --prepare makes one of a short sound, and what a window of
// every byte takes in of it.
const std::string kShortWave = eightBitMonoWave(40000);
const std::string kHeaderLine =
    "tonerom: the window takes in working.wav's 44-byte header, which plays as a click; low = 45 "
    "keeps only the sound\n";
const std::string kPastEndLine =
    "tonerom: positions 40045 to 131072 lie past the end of working.wav and are written as 0, a "
    "full-scale step, not silence (128); high = 40044 keeps only the sound\n";
const std::string kKeepsNothing = " keeps no byte: every byte of the listings is 128";

std::vector<ToldCase> toldCases() {
  const std::string stereo = "tonerom: working.wav: a 16-bit stereo WAV file" + kKindNoteEnd;
  const std::string bytes = distinctBytes(70000);
  return {
      // The window's words, before a listing is burnt; the run goes on as it always did.
      {.name = "AHexAnswerReadAsNegativeIsNamed",
       .text = {"working.wav", bytes},
       .input = "45\r\n&HDA6C\r\n",
       .output = "low = 45\r\nhigh = &HDA6C\r\n" + progressLines(1, 16),
       .error = "tonerom: the window 45 to -9620" + kKeepsNothing +
                " (&HDA6C is -9620; &HDA6C& is 55916)\n"},
      {.name = "EnterAtHighIsZero",
       .text = {"working.wav", bytes},
       .input = "45\r\n\r\n",
       .output = "low = 45\r\nhigh = \r\n" + progressLines(1, 16),
       .error = "tonerom: the window 45 to 0" + kKeepsNothing + "\n"},
      {.name = "GivenAnswersInTheWrongOrder",
       .text = {"working.wav", bytes},
       .arguments = {"--low", "100", "--high", "45"},
       .output = "low = 100\r\nhigh = 45\r\n" + progressLines(1, 16),
       .error = "tonerom: the window 100 to 45" + kKeepsNothing + "\n"},
      {.name = "ANegativeAnswerThatKeepsBytesIsNotNamed",
       .text = {"working.wav", bytes},
       .input = "&HFFFF\r\n10\r\n",
       .output = "low = &HFFFF\r\nhigh = 10\r\n" + progressLines(1, 16)},
      {.name = "EveryByteOfAShortWaveTakesInItsHeaderAndZeros",
       .text = {"working.wav", kShortWave},
       .input = kAnswers,
       .output = kPromptTranscript + progressLines(1, 16),
       .error = kHeaderLine + kPastEndLine},
      {.name = "TheWindowsLinesFollowTheTranscript",
       .text = {"working.wav", kShortWave},
       .input = kAnswers,
       .errorToOutput = true,
       .output = kPromptTranscript + progressLines(1, 16) + kHeaderLine + kPastEndLine},
      {.name = "AHeaderIsMeasured",
       .text = {"working.wav", riffFile({{"fmt ", formatBody(1, 1, 11025, 8)},
                                         {"LIST", std::string(26, 'x')},
                                         {"data", toneBytes(131072 - 78, 60)}})},
       .input = kAnswers,
       .output = kPromptTranscript + progressLines(1, 16),
       .error = "tonerom: the window takes in working.wav's 78-byte header, which plays as a "
                "click; low = 79 keeps only the sound\n"},
      {.name = "TheSoundAloneIsNotNamed",
       .text = {"working.wav", kShortWave},
       .input = "45\r\n40044\r\n",
       .output = "low = 45\r\nhigh = 40044\r\n" + progressLines(1, 16)},
      {.name = "PlainBytesGetNoWordOnTheirEnd",
       .text = {"working.wav", bytes},
       .input = kAnswers,
       .output = kPromptTranscript + progressLines(1, 16)},
      // The answer the command line left out.
      {.name = "StandardInputEndsBeforeHigh",
       .text = {"working.wav", bytes},
       .arguments = {"--low", "45"},
       .input = "",
       .status = 1,
       .error = "tonerom: standard input ended before 'high = ' was answered; --high M gives it\n",
       .outputHolds = "low = 45\r\nhigh = \r\nInput past end of file in module TONEROM"},
      {.name = "StandardInputEndsBeforeLow",
       .text = {"working.wav", bytes},
       .arguments = {"--high", "45"},
       .input = "",
       .status = 1,
       .error = "tonerom: standard input ended before 'low = ' was answered; --low N gives it\n",
       .outputHolds = "low = \r\nInput past end of file in module TONEROM"},
      {.name = "StandardInputEndsWithNeitherGiven",
       .text = {"working.wav", bytes},
       .input = "45\r\n",
       .status = 1,
       .error = "tonerom: standard input: Input past end of file\n",
       .outputHolds = "low = 45\r\nhigh = \r\nInput past end of file in module TONEROM"},
      {.name = "StereoInputIsNamed",
       .sox = {"-n -r 8000 -b 16 -c 2 DIR/working.wav synth 1 sine 440"},
       .arguments = {"--bin"},
       .output = kTranscript,
       .error = stereo,
       .burns = true},
      {.name = "StereoInputIsNamedAfterTheTranscript",
       .sox = {"-n -r 8000 -b 16 -c 2 DIR/working.wav synth 1 sine 440"},
       .errorToOutput = true,
       .output = kTranscript + stereo},
      {.name = "FlacInputIsNamed",
       .sox = {"-n -r 8000 -b 16 -c 1 DIR/made.flac synth 1 sine 440"},
       .renamed = "working.wav",
       .output = kTranscript,
       .error = "tonerom: working.wav: a FLAC file" + kKindNoteEnd},
      // Its kind is not named; the zeros past its end are.
      {.name = "EightBitMonoInputIsNotNamed",
       .sox = {"-n -r 8000 -b 8 -e unsigned -c 1 DIR/working.wav synth 1 sine 440"},
       .output = kTranscript,
       .error = "tonerom: positions 8045 to 131072 lie past the end of working.wav and are written "
                "as 0, a full-scale step, not silence (128); high = 8044 keeps only the sound\n"},
      {.name = "OneSampleTooLongShowsTheSamples",
       .sox = {"-n -r 44100 -b 16 -c 2 DIR/s.wav synth 6.756145 sine 440"},
       .arguments = {"--prepare", "s.wav", "--rate", "19394"},
       .outputHolds = "\nCut to fit: 131028 of 131029 samples (6.756 s) kept, the last 5 ms "
                      "faded to silence.\n"},
      {.name = "ANameThatCouldDriveTheTerminalIsQuoted",
       .sox = {"-n -r 8000 -b 16 -c 1 DIR/made.wav synth 1 sine 440"},
       .renamed = "x\x1B[2J\x1B]0;title\a.wav",
       .arguments = {"--prepare", "x\x1B[2J\x1B]0;title\a.wav"},
       .outputHolds = "'x'$'\\033''[2J'$'\\033'']0;title'$'\\a''.wav': WAV, Signed 16 bit PCM,\n"},
      {.name = "AMissingSourceIsToldAsTheSystemWordsIt",
       .arguments = {"--prepare", "nosuch.wav"},
       .status = 1,
       .error = "tonerom: nosuch.wav: No such file or directory\n"},
      {.name = "ANameThatCouldDriveTheTerminalIsQuotedInTheReason",
       .arguments = {"--prepare", "x\x1B[2J\x1B]0;title\a.wav"},
       .status = 1,
       .error = "tonerom: 'x'$'\\033''[2J'$'\\033'']0;title'$'\\a''.wav': No such file or "
                "directory\n"},
      {.name = "TextIsNotASoundFile",
       .text = {"passwd.wav", "root:x:0:0:root:/root:/bin/bash\n"},
       .arguments = {"--prepare", "passwd.wav"},
       .status = 1,
       .error = "tonerom: passwd.wav: not a sound file this tool reads\n"},
      // The decoder's own notes ("Illegal Audio-MPEG-Header") never reach the user.
      {.name = "ACutMp3IsDamagedInTheToolsOwnWords",
       .sox = {"-n -r 44100 -c 2 -C 128 DIR/cut.mp3 synth 3 sine 440"},
       .cutTo = 200,
       .arguments = {"--prepare", "cut.mp3"},
       .status = 1,
       .error = "tonerom: cut.mp3: the sound data is damaged (no frame of it can be decoded)\n"},
      {.name = "AnOptionsNameWithoutDashesIsSuggested",
       .arguments = {"prepare", "speech.wav"},
       .status = 2,
       .error = "tonerom: unexpected argument 'prepare'; did you mean 'tonerom --prepare "
                "speech.wav'?\nTry 'tonerom --help' for more information.\n"},
      {.name = "ALongOptionWithOneDashIsSuggested",
       .arguments = {"-prepare", "x"},
       .status = 2,
       .error = "tonerom: unknown option '-prepare'; did you mean '--prepare'?\n"
                "Try 'tonerom --help' for more information.\n"},
      {.name = "HelpShowsAnExampleThatWorks",
       .arguments = {"--help"},
       .outputHolds = "\n\nExample: tonerom --prepare song.flac --bin --chip 27C512\n\n"},
      // The example --help shows, as written.
      {.name = "HelpsExampleWorks",
       .sox = {"-n -r 44100 -b 16 -c 2 DIR/song.flac synth 3 pluck C3"},
       .arguments = {"--prepare", "song.flac", "--bin", "--chip", "27C512"},
       .outputHolds = "block  16  finished\r\n",
       .burns = true,
       .part = "27C512"},
      {.name = "AMistypedOptionIsNamed",
       .arguments = {"--prepre", "x.wav"},
       .status = 2,
       .error = "tonerom: unknown option '--prepre'; did you mean '--prepare'?\n"
                "Try 'tonerom --help' for more information.\n"},
  };
}

class Told : public ::testing::TestWithParam<ToldCase> {};

TEST_P(Told, AsANewUserReadsIt) {
  const ToldCase& c = GetParam();
  if (!c.sox.empty()) TONEROM_NEEDS_SOX();
  TempDir dir;
  std::string made;
  for (std::string command : c.sox) {
    const std::size_t at = command.find("DIR/");
    command.replace(at, 3, dir.path().string());
    made = command.substr(at, command.find(' ', at) - at);
    ASSERT_TRUE(runSox(command)) << command;
  }
  if (c.cutTo != 0) std::filesystem::resize_file(made, c.cutTo);
  if (!c.renamed.empty()) std::filesystem::rename(made, dir / c.renamed);
  if (!c.text.first.empty()) dir.write(c.text.first, c.text.second);
  RunOptions options;
  options.input = c.input;
  options.arguments = c.arguments;
  options.errorToOutput = c.errorToOutput;
  const RunResult run = runTonerom(dir.path(), options);
  EXPECT_EQ(run.exit, (Exit{c.status, 0}));
  if (!c.output.empty()) {
    EXPECT_EQ(run.output, c.output);
  }
  if (!c.outputHolds.empty()) {
    EXPECT_NE(run.output.find(c.outputHolds), std::string::npos) << run.output;
  }
  EXPECT_EQ(run.error,
            c.error + (c.burns ? burnLinesFrom(readFile(dir / "blck_sums.txt"), c.part) : ""));
  EXPECT_EQ((run.output + run.error).find('\x1B'), std::string::npos) << "an escape reached it";
}

INSTANTIATE_TEST_SUITE_P(NewUser, Told, ::testing::ValuesIn(toldCases()),
                         [](const ::testing::TestParamInfo<ToldCase>& info) {
                           // GoogleTest takes only letters, digits and underscores here, and each
                           // name once, so the case names are written as one word.
                           return std::string(info.param.name);
                         });

// A sound module whose library is not installed: the line names the library and what installs
// it, for a source that needs that module.
TEST(ToldBinary, AMissingLibraryIsNamedWithWhatInstallsIt) {
  TempDir dir;
  TempDir place;
  // The module where the tool looks for it, in a directory nobody else may change.
  const std::filesystem::path tool = place / "bin";
  std::filesystem::create_directory(tool);
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  std::filesystem::copy_file(toneromBinary(), tool / "tonerom");
  std::filesystem::copy_file(NEEDS_GONE_LIBRARY_PATH, tool / "prepare.so");
  dir.write("notes.txt", "no sound in here\n");
  RunOptions options;
  options.binary = (tool / "tonerom").string();
  options.arguments = {"--prepare", "notes.txt"};
  const RunResult run = runTonerom(dir.path(), options);
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  EXPECT_EQ(run.error,
            "tonerom: the sound module of --prepare cannot be loaded: libgone_library.so is "
            "missing; apt-get install -f installs it\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"notes.txt"});
}

// The kernel refuses a name for its directory: the line names the directory and what needed
// it, not a file that is not there. As another user than root, whom no mode keeps out.
TEST(ToldBinary, ADirectoryThatRefusesANameIsNamed) {
  std::vector<std::string> user;
  if (::geteuid() == 0) {
    if (!onPath("setpriv")) GTEST_SKIP() << "setpriv is missing (package util-linux)";
    user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // The tool and its modules where that user may reach them: the build tree may lie in a
  // directory only its owner may enter.
  TempDir tool;
  std::filesystem::permissions(tool.path(), std::filesystem::perms(0755));
  std::filesystem::copy_file(toneromBinary(), tool / "tonerom");
  std::filesystem::copy_file(PREPARE_PLUGIN_PATH, tool / "prepare.so");
  std::filesystem::copy_file(PREPARE_WAV_PLUGIN_PATH, tool / "prepare_wav.so");
  const std::string sound = eightBitMonoWave(4000, 8000);
  TempDir elsewhere;  // a source the user may read, outside the directory
  std::filesystem::permissions(elsewhere.path(), std::filesystem::perms(0755));
  elsewhere.write("s.wav", sound);
  const std::string outside = (elsewhere / "s.wav").string();
  const struct {
    const char* name;
    std::filesystem::perms mode;  // of the run's directory
    bool input;                   // a working.wav there
    std::vector<std::string> arguments;
    std::string error;
  } kCases[] = {
      {"a run creates working.wav",
       std::filesystem::perms(0555),
       false,
       {},
       "tonerom: .: Permission denied (working.wav is created in it)\n"},
      {"a run creates a listing",
       std::filesystem::perms(0555),
       true,
       {},
       "tonerom: .: Permission denied (blck_0.asm is created in it)\n"},
      {"a run in a directory that cannot be searched",
       std::filesystem::perms(0666),
       true,
       {},
       "tonerom: .: Permission denied (working.wav is in it)\n"},
      {"--prepare creates working.wav",
       std::filesystem::perms(0555),
       false,
       {"--prepare", outside},
       "tonerom: .: Permission denied (working.wav is created in it); nothing was changed\n"},
      // Not "working.wav exists", which nobody can tell there.
      {"--prepare in a directory that cannot be searched",
       std::filesystem::perms(0666),
       false,
       {"--prepare", outside},
       "tonerom: .: Permission denied (working.wav is created in it); nothing was changed\n"},
      {"--prepare's source in a directory that cannot be searched",
       std::filesystem::perms(0777),
       false,
       {"--prepare", "sub/s.wav"},
       "tonerom: sub: Permission denied (sub/s.wav is in it)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (user.empty() &&
        (c.mode & std::filesystem::perms::owner_exec) == std::filesystem::perms::none) {
      continue;  // the test itself could not enter it
    }
    TempDir dir;
    if (c.input) dir.write("working.wav", distinctBytes(1000));
    std::filesystem::create_directory(dir / "sub");
    dir.write("sub/s.wav", sound);
    std::filesystem::permissions(dir / "sub", std::filesystem::perms(0666));
    std::filesystem::permissions(dir.path(), c.mode);
    RunOptions options;
    options.prefix = user;
    options.binary = (tool / "tonerom").string();
    options.input = kAnswers;
    options.arguments = c.arguments;
    const RunResult run = runTonerom(dir.path(), options);
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(dir / "sub", std::filesystem::perms(0755));
    EXPECT_EQ(run.exit, (Exit{1, 0}));
    EXPECT_EQ(run.error, c.error);
    EXPECT_FALSE(dir.exists("blck_0.asm"));
  }
}

// An empty working.wav, as a run leaves the one it created when it is stopped at a prompt, is
// replaced without --force; anything else there still needs it.
TEST(ToldBinary, AnEmptyInputIsReplacedWithoutForce) {
  const std::string sound = eightBitMonoWave(4000, 8000);
  const std::string exists = "tonerom: working.wav exists; --force replaces it\n";
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;
    int status;
    std::string error;
  } kCases[] = {
      {"an empty file", [](const TempDir& d) { d.write("working.wav", ""); }, 0, ""},
      {"one byte", [](const TempDir& d) { d.write("working.wav", "x"); }, 1, exists},
      {"a header alone", [](const TempDir& d) { d.write("working.wav", eightBitMonoWave(0)); }, 1,
       exists},
      {"a link to an empty file",
       [](const TempDir& d) {
         d.write("empty", "");
         std::filesystem::create_symlink("empty", d / "working.wav");
       },
       1, exists},
      {"a FIFO", [](const TempDir& d) { ::mkfifo((d / "working.wav").c_str(), 0644); }, 1, exists},
      {"a directory",
       [](const TempDir& d) { std::filesystem::create_directory(d / "working.wav"); }, 1, exists},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("s.wav", sound);
    c.make(dir);
    RunOptions options;
    options.arguments = {"--prepare", "s.wav"};
    const RunResult run = runTonerom(dir.path(), options);
    EXPECT_EQ(run.exit, (Exit{c.status, 0}));
    EXPECT_EQ(run.error, c.error);
    const std::string said = "working.wav was empty; replaced it without --force.\n";
    EXPECT_EQ(run.output.find(said) != std::string::npos, c.status == 0) << run.output;
    if (c.status == 0) {
      EXPECT_EQ(dir.read("working.wav"), sound);
      // Said after what working.wav now is.
      EXPECT_NE(run.output.find("bytes\n" + said), std::string::npos) << run.output;
    }
  }
}

// At a terminal the window's lines come under the finished screen, as the tool's lines do.
TEST(ToldAtATerminal, TheWindowsLinesComeUnderTheScreen) {
  const struct {
    const char* name;
    std::string input;
    std::string keys;
    std::string lines;
  } kCases[] = {
      {"every byte of a short WAV", kShortWave, "1\r131072\r", kHeaderLine + kPastEndLine},
      {"a hex answer read as negative", distinctBytes(1000), "45\r&HDA6C\r",
       "tonerom: the window 45 to -9620" + kKeepsNothing +
           " (&HDA6C is -9620; &HDA6C& is 55916)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("working.wav", c.input);
    PseudoTerminal terminal(dir.path());
    ASSERT_TRUE(terminal.waitFor("low = "));
    terminal.type(c.keys);
    const auto exit = terminal.wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (Exit{0, 0}));
    EXPECT_TRUE(beforeToldLines(terminal.screen()).ends_with("block  16  finished\r\n"))
        << terminal.screen();
    EXPECT_EQ(toldLines(terminal.screen()), c.lines);
  }
}

}  // namespace
}  // namespace tonerom::testing
