// The run frame through the built binary: opening the input, the endings, the key prompt and
// the terminal settings they leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/expected_output.h"
#include "support/pseudo_terminal.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

using namespace std::chrono_literals;

const std::regex kAccessErrorReport(reportPattern("Path/File access error"));

TEST(RunFrameBinary, MissingInputIsCreatedEmpty) {
  TempDir dir;
  auto run = runTonerom(dir.path(), "1\r\n2\r\n");
  EXPECT_EQ(run.exit, (Exit{0, 0}));
  ASSERT_TRUE(dir.exists("working.wav"));
  EXPECT_EQ(dir.read("working.wav"), "");
}

TEST(RunFrameBinary, InputIsNeverWritten) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
  dir.write("working.wav", bytes);
  ::chmod((dir / "working.wav").c_str(), 0444);
  auto run = runTonerom(dir.path(), "1\r\n2\r\n");
  EXPECT_EQ(run.exit, (Exit{0, 0}));
  EXPECT_EQ(dir.read("working.wav"), bytes);
}

TEST(RunFrameBinary, DirectoryAsInputIsReportedBeforeAnyPrompt) {
  TempDir dir;
  std::filesystem::create_directory(dir / "working.wav");
  auto run = runTonerom(dir.path(), "1\r\n2\r\n");
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  // The whole transcript is the report: no prompt, no key prompt.
  EXPECT_TRUE(std::regex_match(run.output, kAccessErrorReport)) << run.output;
}

TEST(RunFrameBinary, KeyPromptWaitsForAKeyPressedAfterThePause) {
  TempDir dir;
  std::filesystem::create_directory(dir / "working.wav");
  PseudoTerminal terminal(dir.path());
  const termios before = initialTerminalSettings();
  ASSERT_TRUE(terminal.waitFor("Hit any key to return to system")) << terminal.screen();
  // The key must arrive while the tool is still asleep in its pause; a machine too busy to type
  // within it cannot tell, so the check is made only when the pause provably outlasted the key.
  const auto pauseStarts = std::chrono::steady_clock::now() + 2s;
  while (!sleeping(terminal.pid()) && terminal.running() &&
         std::chrono::steady_clock::now() < pauseStarts) {
    std::this_thread::sleep_for(1ms);
  }
  terminal.type("x");  // during the pause: discarded
  const bool typedInThePause = sleeping(terminal.pid());
  terminal.settle(800ms);
  if (typedInThePause) {
    EXPECT_TRUE(terminal.running()) << "a key typed during the pause ended the wait";
  } else if (!terminal.running()) {
    GTEST_SKIP() << "the key could not be typed within the pause";
  }
  terminal.type("\x1b[A");  // one key, even as an escape sequence
  auto exit = terminal.wait();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(*exit, (Exit{1, 0}));
  // The reason under the finished screen, once the key is in.
  EXPECT_TRUE(std::regex_match(
      terminal.screen(),
      std::regex(reportPattern("Path/File access error") +
                 quoted("\r\n" + kKeyPrompt + "\r\ntonerom: working.wav: Is a directory\n"))))
      << terminal.screen();
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
}

TEST(RunFrameBinary, KeysTypedBeforeTheKeyPromptAreDiscarded) {
  TempDir dir;
  PseudoTerminal terminal(dir.path());
  ASSERT_TRUE(terminal.waitFor("low = "));
  terminal.type(
      "12\x03"
      "typed ahead");  // the break, and keys behind it in the same read
  ASSERT_TRUE(terminal.waitFor("Hit any key to return to system")) << terminal.screen();
  terminal.settle(900ms);
  EXPECT_TRUE(terminal.running()) << "a key typed before the key prompt ended the wait";
  terminal.type("q");
  auto exit = terminal.wait();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(*exit, (Exit{130, 0}));
}

TEST(RunFrameBinary, NoKeyPromptWhenOutputIsRedirected) {
  TempDir dir;
  TempDir elsewhere;
  std::filesystem::create_directory(dir / "working.wav");
  TerminalOptions options;
  options.outputFile = elsewhere / "transcript";
  PseudoTerminal terminal(dir.path(), options);
  auto exit = terminal.wait(2s);
  ASSERT_TRUE(exit.has_value()) << "waited for a key with standard output redirected";
  EXPECT_EQ(*exit, (Exit{1, 0}));
  EXPECT_TRUE(std::regex_match(elsewhere.read("transcript"), kAccessErrorReport));
  // Standard error is still the screen, apart from the transcript: the reason shows there.
  EXPECT_EQ(terminal.screen(), "tonerom: working.wav: Is a directory\n");
}

}  // namespace
}  // namespace tonerom::testing
