// `tonerom --info` through the built binary on sound files made by sox: what is not RIFF WAVE is
// told for what it is, with no answers that would keep its bytes as sound and the command that
// prepares it; RIFF WAVE that is not 8-bit unsigned mono gets the same advice. Colour only at a
// terminal and never with NO_COLOR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/host.h"
#include "support/pseudo_terminal.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;

// --info in `dir`, standard output piped.
RunResult info(const fs::path& dir) {
  RunOptions options;
  options.prefix = {"/bin/sh", "-c", "exec \"$0\" --info"};
  return runTonerom(dir, options);
}

// Wrapping may put a line end where a piece has a blank.
std::string flowing(const std::string& text) {
  return std::regex_replace(text, std::regex("\n *"), " ");
}

struct KindCase {
  const char* name;
  std::string soxFormat;  // as sox names the output format, with its options before it
  std::vector<std::string> said;
  bool answered;  // answers for the sound data are given
};

TEST(InfoBinary, SoundFilesOfEveryKindAreToldForWhatTheyAre) {
  REQUIRE_PROGRAM("sox", "sox");
  const KindCase cases[] = {
      {"aiff",
       "-t aiff",
       {"An AIFF file, not RIFF WAVE", "tonerom --prepare working.wav --force"},
       false},
      {"aifc",
       "-t aifc",
       {"An AIFF-C file, not RIFF WAVE", "tonerom --prepare working.wav --force"},
       false},
      {"8svx",
       "-t 8svx",
       {"An IFF 8SVX file, not RIFF WAVE", "tonerom --prepare working.wav --force"},
       false},
      {"flac",
       "-t flac",
       {"A FLAC file, not RIFF WAVE", "tonerom --prepare working.wav --force"},
       false},
      {"ogg",
       "-t ogg",
       {"An Ogg file, not RIFF WAVE", "tonerom --prepare working.wav --force"},
       false},
      // sox writes MP3 without an ID3 tag: found by two frame headers one frame apart.
      {"mp3",
       "-t mp3",
       {"An MP3 file, not RIFF WAVE", "tonerom --prepare working.wav --force"},
       false},
      {"16-bit stereo wav",
       "-b 16 -c 2 -t wav",
       {"RIFF WAVE: PCM, 16-bit signed, stereo, 44100 Hz", "tonerom --prepare working.wav --force",
        "The cells show bytes, not the sound"},
       true},
      {"8-bit unsigned mono wav",
       "-b 8 -e unsigned -c 1 -r 8000 -t wav",
       {"RIFF WAVE: PCM, 8-bit unsigned, mono, 8000 Hz", "Loudness along each block"},
       true},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string made = "sox -n " + c.soxFormat + " " +
                             shellQuote((dir / "working.wav").string()) +
                             " rate 44100 synth 0.3 sine 440 2>&1";
    const std::string complaint = capture(made + "; echo \"rc=$?\"");
    ASSERT_NE(complaint.find("rc=0"), std::string::npos)
        << made << ": " << complaint << " (MP3 needs the Debian package libsox-fmt-mp3)";
    const std::string before = dir.read("working.wav");
    const RunResult run = info(dir.path());
    EXPECT_EQ(run.exit, (Exit{0, 0})) << run.output;
    const std::string text = flowing(run.output);
    for (const std::string& piece : c.said) {
      EXPECT_NE(text.find(piece), std::string::npos) << "no \"" << piece << "\" in\n" << run.output;
    }
    EXPECT_EQ(run.output.find("\n  low = ") != std::string::npos, c.answered) << run.output;
    EXPECT_EQ(run.output.find("Sound data") != std::string::npos, c.answered) << run.output;
    EXPECT_TRUE(dir.read("working.wav") == before);
  }
}

// The command --info suggests for another format converts working.wav in place, and a file of
// the name a rename would have chosen stays as it was.
TEST(InfoBinary, TheSuggestedCommandConvertsInPlaceAndTouchesNoOtherFile) {
  REQUIRE_PROGRAM("sox", "sox");
  TempDir dir;
  const std::string made = "sox -n -t flac " + shellQuote((dir / "working.wav").string()) +
                           " rate 44100 synth 0.3 sine 440 2>&1; echo \"rc=$?\"";
  ASSERT_NE(capture(made).find("rc=0"), std::string::npos);
  dir.write("sound.flac", "another sound, not to be overwritten");
  const RunResult told = info(dir.path());
  const std::string command = "tonerom --prepare working.wav --force";
  ASSERT_NE(told.output.find("\n  " + command + "\n"), std::string::npos) << told.output;
  EXPECT_EQ(told.output.find("mv "), std::string::npos) << told.output;
  RunOptions options;
  options.arguments = {"--prepare", "working.wav", "--force"};
  const RunResult prepared = runTonerom(dir.path(), options);
  ASSERT_EQ(prepared.exit, (Exit{0, 0})) << prepared.error;
  EXPECT_EQ(dir.read("sound.flac"), "another sound, not to be overwritten");
  EXPECT_NE(flowing(info(dir.path()).output).find("RIFF WAVE: PCM, 8-bit unsigned, mono"),
            std::string::npos);
}

// sox writes no RIFF of another form: written here.
TEST(InfoBinary, RiffThatIsNotWaveIsToldWithoutAnswers) {
  TempDir dir;
  dir.write("working.wav", std::string("RIFF\x0c\x00\x00\x00"
                                       "AVI "
                                       "JUNK\x00\x00\x00\x00",
                                       20));
  const RunResult run = info(dir.path());
  EXPECT_EQ(run.exit, (Exit{0, 0}));
  EXPECT_NE(flowing(run.output).find("A RIFF file of form \"AVI \", not WAVE"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("\n  low = "), std::string::npos) << run.output;
}

// NO_COLOR set to anything turns colour off at a terminal that shows it; set empty, it does not.
TEST(InfoBinary, ColourAtATerminalUnlessNoColorIsSet) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    bool color;
  };
  const Case cases[] = {
      {"xterm", {"TERM=xterm"}, true},
      {"NO_COLOR=1", {"TERM=xterm", "NO_COLOR=1"}, false},
      {"NO_COLOR empty", {"TERM=xterm", "NO_COLOR="}, true},
      {"dumb", {"TERM=dumb"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("working.wav", std::string(1000, '\x90'));
    TerminalOptions options;
    options.environment = c.environment;
    options.prefix = {"/bin/sh", "-c", "exec \"$0\" --info"};
    PseudoTerminal terminal(dir.path(), options);
    const auto exit = terminal.wait();
    ASSERT_TRUE(exit) << terminal.screen();
    EXPECT_EQ(*exit, (Exit{0, 0}));
    EXPECT_NE(terminal.screen().find("blck_F.asm"), std::string::npos) << terminal.screen();
    EXPECT_EQ(terminal.screen().find('\x1b') != std::string::npos, c.color) << terminal.screen();
  }
}

}  // namespace
}  // namespace tonerom::testing
