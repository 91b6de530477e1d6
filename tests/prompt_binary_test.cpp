// The prompts through the built binary: transcripts of piped answers, typing at a terminal, and
// what a real terminal emulator shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "support/expected_output.h"
#include "support/pseudo_terminal.h"
#include "support/run_binary.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

using namespace std::chrono_literals;

// With an empty input, kept positions read 0 and the others 128: the first data line shows the
// window that the answers gave.
std::string firstDataLine(const TempDir& dir) {
  const std::string listing = dir.read("blck_0.asm");
  const auto start = listing.find("\r\n") + 2;
  return listing.substr(start, listing.find("\r\n", start) - start);
}

std::string windowLine(int low, int high) {
  std::string line = "  DB ";
  for (int p = 1; p <= 16; ++p) {
    line += p >= low && p <= high ? "  0" : "128";
    line += p < 16 ? "," : "; 0";
  }
  return line;
}

TEST(PromptBinary, PipedTranscripts) {
  const struct {
    std::string input;
    std::string transcriptStart;
    int low, high;
  } cases[] = {
      {"5\r\n7\r\n", "low = 5\r\nhigh = 7\r\nblock  1  finished\r\n", 5, 7},
      {"5\n7\n", "low = 5\r\nhigh = 7\r\nblock  1  finished\r\n", 5, 7},
      {"5\r7\r", "low = 5\r\nhigh = 7\r\n", 5, 7},
      {"5\r\n\n7\r\n", "low = 5\r\nhigh = \r\n", 5, 0},  // a LF alone is an empty answer: 0
      {"12abc\r\n3\r\n4\r\n", "low = 12abc\r\n\r\nRedo from start\r\nlow = 3\r\nhigh = 4\r\n", 3,
       4},
      {"1e39\n2\n3\n", "low = 1e39\r\n\r\nOverflow\r\nRedo from start\r\nlow = 2\r\nhigh = 3\r\n",
       2, 3},
      {"1.5%\n2\n3\n",
       "low = 1.5%\r\n\r\nType mismatch\r\nRedo from start\r\nlow = 2\r\nhigh = 3\r\n", 2, 3},
      // Editing bytes act as their keys: Backspace, Home, End, Esc.
      {"19\b2\n23\x0b"
       "1\x0e"
       "4\n",
       "low = 12\r\nhigh = 134\r\n", 12, 134},
      {"99\x1b"
       "4\n6\n",
       "low = 4\r\nhigh = 6\r\n", 4, 6},
      // The bell goes into the transcript where it rang.
      {"\a3\n4\n", "low = \a3\r\nhigh = 4\r\n", 3, 4},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("working.wav", "");
    auto run = runTonerom(dir.path(), c.input);
    EXPECT_EQ(run.exit, (Exit{0, 0})) << c.input;
    EXPECT_EQ(run.output.substr(0, c.transcriptStart.size()), c.transcriptStart) << c.input;
    EXPECT_EQ(firstDataLine(dir), windowLine(c.low, c.high)) << c.input;
  }
}

TEST(PromptBinary, AnswersArriveTheSameThroughAPipe) {
  TempDir dir;
  RunOptions options;
  options.input = "12abc\r\n5\n7\n";
  options.inputAsPipe = true;
  auto run = runTonerom(dir.path(), options);
  EXPECT_EQ(run.exit, (Exit{0, 0}));
  const std::string expected = "low = 12abc\r\n\r\nRedo from start\r\nlow = 5\r\nhigh = 7\r\n";
  EXPECT_EQ(run.output.substr(0, expected.size()), expected);
}

TEST(PromptBinary, GroupsThatDoNotFitAreRefusedWhole) {
  // 300 characters arrive in groups of 16: the 16th to 18th groups do not fit, the last 12 do.
  TempDir dir;
  auto run = runTonerom(dir.path(), std::string(300, '7') + "\n1\n2\n");
  const std::string expected =
      "low = \a\a\a" + std::string(252, '7') + "\r\n\r\nOverflow\r\nRedo from start\r\nlow = 1\r\n";
  EXPECT_EQ(run.output.substr(0, expected.size()), expected);
}

TEST(PromptBinary, EndOfInputAtEitherPrompt) {
  const struct {
    std::string input;
    std::string transcript;
  } cases[] = {
      {"", "low = "},
      {"5\r\n", "low = 5\r\nhigh = "},
      {"5\r\n7", "low = 5\r\nhigh = "},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto run = runTonerom(dir.path(), c.input);
    EXPECT_EQ(run.exit, (Exit{1, 0}));
    EXPECT_TRUE(std::regex_match(
        run.output, std::regex(quoted(c.transcript) + reportPattern("Input past end of file"))))
        << run.output;
    EXPECT_FALSE(dir.exists("blck_0.asm"));
  }
}

TEST(PromptBinary, BreakByteEndsTheRunAfterTheAnswer) {
  TempDir dir;
  auto run = runTonerom(dir.path(),
                        "12\x03"
                        "5\n6\n");
  EXPECT_EQ(run.exit, (Exit{130, 0}));
  EXPECT_EQ(run.output, "low = 12*Break*");
  EXPECT_FALSE(dir.exists("blck_0.asm"));
}

// At a terminal.

TEST(PromptTerminal, TypingEditingAndEnter) {
  TempDir dir;
  PseudoTerminal terminal(dir.path());
  ASSERT_TRUE(terminal.waitFor("low = "));
  terminal.type("25");
  terminal.type("\x1b[D\x1b[D");  // Left twice
  terminal.type("\x1b[2~");       // Ins: the block cursor
  ASSERT_TRUE(terminal.waitFor("\x1b[2 q"));
  terminal.type("1");  // goes in front: "125"
  terminal.type(
      "\x1b[F"
      "\x7f");  // End, Backspace: "12"
  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor("high = "));
  terminal.type("abc\r");  // refused
  ASSERT_TRUE(terminal.waitFor("\r\nRedo from start\r\nhigh = ")) << terminal.screen();
  terminal.type("14\r");
  auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0}));
  EXPECT_EQ(firstDataLine(dir), windowLine(12, 14));
  // The cursor shapes: an underline for overwrite, a block for insert, the terminal's own after.
  const std::string& screen = terminal.screen();
  EXPECT_NE(screen.find("\x1b[4 q"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[2 q"), std::string::npos);
  EXPECT_LT(screen.rfind("\x1b[2 q"), screen.rfind("\x1b[0 q"));
}

TEST(PromptTerminal, BreakLeavesTheAnswerThenBreakAndTheKeyPrompt) {
  TempDir dir;
  PseudoTerminal terminal(dir.path());
  const termios before = initialTerminalSettings();
  ASSERT_TRUE(terminal.waitFor("low = "));
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("12"));
  terminal.type("\x03");
  ASSERT_TRUE(terminal.waitFor("*Break*\r\nHit any key to return to system")) << terminal.screen();
  EXPECT_TRUE(std::regex_search(
      terminal.screen(), std::regex("low = (\x1b\\[[0-9 ]*q)*12(\x1b\\[[0-9 ]*q)*\\*Break\\*")))
      << terminal.screen();
  terminal.settle(700ms);
  terminal.type("q");
  auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{130, 0}));
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
  EXPECT_FALSE(dir.exists("blck_0.asm"));
}

TEST(PromptTerminal, KeyboardWithRedirectedOutputWritesTheTranscript) {
  TempDir dir;
  TempDir elsewhere;
  TerminalOptions options;
  options.outputFile = elsewhere / "transcript";
  PseudoTerminal terminal(dir.path(), options);
  terminal.settle(100ms);
  // Typed ahead in one go: what is left after the first Enter answers the second prompt.
  terminal.type(
      "19\x7f"
      "2\r"
      "30\r");
  auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0}));
  const std::string transcript = elsewhere.read("transcript");
  const std::string expected = "low = 12\r\nhigh = 30\r\nblock  1  finished\r\n";
  EXPECT_EQ(transcript.substr(0, expected.size()), expected);
  // The screen shows the editing but not the prompts, which went to the transcript; before
  // it, on standard error, that the missing input was created.
  EXPECT_EQ(terminal.screen().find("low"), std::string::npos);
  EXPECT_TRUE(terminal.screen().starts_with(kCreatedInputNote + "\n")) << terminal.screen();
}

TEST(PromptTerminal, AFailingScreenEndsTheRunLikeFailingText) {
  TempDir dir;
  TerminalOptions options;
  // Writes to the screen: six of the prompt, the cursor shape, then the first key's echo.
  options.environment = {"TERM=xterm", "LD_PRELOAD=" FAIL_SHIM_PATH,
                         "TONEROM_FAIL=write:8:EIO:fd=1"};
  options.environment.push_back(asanOptionsWithShimFirst());
  PseudoTerminal terminal(dir.path(), options);
  const termios before = initialTerminalSettings();
  ASSERT_TRUE(terminal.waitFor("low = "));
  terminal.type("1");
  ASSERT_TRUE(terminal.waitFor("Hit any key to return to system")) << terminal.screen();
  EXPECT_TRUE(std::regex_search(terminal.screen(), std::regex(reportPattern("Device I/O error") +
                                                              quoted("\r\n" + kKeyPrompt))))
      << terminal.screen();
  terminal.settle(700ms);
  terminal.type("q");
  auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{1, 0}));
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
}

TEST(PromptTerminal, TerminatingSignalsAtAPromptRestoreTheTerminal) {
  for (int signal : {SIGTERM, SIGHUP}) {
    TempDir dir;
    PseudoTerminal terminal(dir.path());
    const termios before = initialTerminalSettings();
    ASSERT_TRUE(terminal.waitFor("low = "));
    terminal.type(
        "\x1b[2~"
        "1");  // insert mode: the block cursor
    // Raw mode is taken for the prompt, however long a loaded machine makes that take: a "1"
    // on the screen may come from the escape sequences before it.
    EXPECT_TRUE(terminal.waitUntil([&](const std::string&) {
      return !sameSettings(terminal.settings(), before);
    })) << "not in raw mode at the prompt";
    ASSERT_TRUE(terminal.waitFor("1"));
    ::kill(terminal.pid(), signal);
    auto exit = terminal.wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->signal, signal);
    EXPECT_TRUE(sameSettings(terminal.settings(), before)) << "signal " << signal;
    // The cursor's shape first, then the note on the created input, held until now.
    EXPECT_TRUE(terminal.screen().ends_with("\x1b[0 q\n" + kCreatedInputNote + "\n"))
        << "cursor shape left changed";
  }
}

}  // namespace
}  // namespace tonerom::testing
