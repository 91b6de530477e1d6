// The line on standard error that names the failing file and the reason, and the note on a
// created input, through the built binary: where they go, and where they must not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/expected_output.h"
#include "support/pseudo_terminal.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

using namespace std::chrono_literals;

const std::string kDirectoryLine = "tonerom: working.wav: Is a directory\n";
const std::regex kAccessErrorReport(reportPattern("Path/File access error"));

void makeInputADirectory(const TempDir& dir) {
  std::filesystem::create_directory(dir / "working.wav");
}

// The shell runs the tool with its standard error sent elsewhere: `redirection` as sh has it.
std::vector<std::string> withStandardError(const std::string& redirection) {
  return {"sh", "-c", "exec \"$0\" \"$@\" " + redirection};
}

TEST(ReasonBinary, StandardOutputKeepsTheReportAndStandardErrorGetsTheReason) {
  TempDir dir;
  makeInputADirectory(dir);
  const RunResult run = runTonerom(dir.path(), kAnswers);
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  EXPECT_TRUE(std::regex_match(run.output, kAccessErrorReport)) << run.output;
  EXPECT_EQ(run.error, kDirectoryLine);
}

// A transcript that collects both, as one file or one pipe, stays exactly the report.
TEST(ReasonBinary, NothingIsAddedWhereStandardErrorIsStandardOutput) {
  TempDir dir;
  makeInputADirectory(dir);
  RunOptions sameFile;
  sameFile.input = kAnswers;
  sameFile.errorToOutput = true;
  RunOptions samePipe;
  samePipe.input = kAnswers;
  samePipe.prefix = {"sh", "-c", "\"$0\" \"$@\" 2>&1 | cat"};
  for (const auto& [shape, options] : {std::pair{"one file", sameFile}, {"one pipe", samePipe}}) {
    SCOPED_TRACE(shape);
    const RunResult run = runTonerom(dir.path(), options);
    EXPECT_TRUE(std::regex_match(run.output, kAccessErrorReport)) << run.output;
    EXPECT_EQ(run.error, "");
  }
}

// /dev/tty and the terminal's own device differ by inode, and are one screen all the same.
TEST(ReasonBinary, NothingIsAddedOnOneScreenUnderTwoNames) {
  TempDir dir;
  makeInputADirectory(dir);
  TerminalOptions options;
  options.prefix = withStandardError("2>/dev/tty");
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  terminal.type("k");
  ASSERT_TRUE(terminal.wait());
  EXPECT_TRUE(std::regex_match(
      terminal.screen(),
      std::regex(reportPattern("Path/File access error") + quoted("\r\n" + kKeyPrompt + "\r\n"))))
      << terminal.screen();
}

// At the terminal with standard error a file: the line is there once the key prompt shows.
TEST(ReasonBinary, TheLineComesBeforeTheKeyPrompt) {
  TempDir dir;
  TempDir elsewhere;
  makeInputADirectory(dir);
  TerminalOptions options;
  options.prefix = withStandardError("2>" + (elsewhere / "err").string());
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
  EXPECT_EQ(elsewhere.read("err"), kDirectoryLine);
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  terminal.type("k");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{1, 0}));
  EXPECT_EQ(terminal.screen().find("tonerom: "), std::string::npos) << terminal.screen();
}

TEST(ReasonBinary, ACreatedInputIsToldWhereALineMayGo) {
  TempDir dir;
  const RunResult run = runTonerom(dir.path(), kAnswers);
  EXPECT_EQ(run.exit, (Exit{0, 0}));
  EXPECT_EQ(run.output, kPromptTranscript + progressLines(1, 16));
  EXPECT_EQ(run.error, kCreatedInputNote + "\n");
  EXPECT_EQ(dir.read("working.wav"), "");

  TempDir again;
  RunOptions sameFile;
  sameFile.input = kAnswers;
  sameFile.errorToOutput = true;
  const RunResult collected = runTonerom(again.path(), sameFile);
  EXPECT_EQ(collected.output, kPromptTranscript + progressLines(1, 16));

  // Found again by the next run: nothing more to tell.
  EXPECT_EQ(runTonerom(dir.path(), kAnswers).error, "");
}

TEST(ReasonBinary, ACreatedInputIsNotToldOnTheOneScreen) {
  TempDir dir;
  PseudoTerminal terminal(dir.path());
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("1\r131072\r");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0}));
  EXPECT_EQ(terminal.screen().find("tonerom: "), std::string::npos) << terminal.screen();
  EXPECT_TRUE(dir.exists("working.wav"));
}

// Start-up makes a closed standard input open on /dev/null; when that open fails, the start-up
// report says so on standard error.
TEST(ReasonBinary, AStartUpReportNamesWhatFailed) {
  TempDir dir;
  TempDir scratch;
  dir.write("working.wav", "");
  RunOptions options;
  options.input = kAnswers;
  options.inChild = [] { ::close(0); };
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment = {
      "LD_PRELOAD=" FAIL_SHIM_PATH, "TONEROM_FAIL=open:1:ENFILE:/dev/null",
      "TONEROM_FAIL_LOG=" + (scratch / "shim.log").string(),
      std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
  const RunResult run = runTonerom(dir.path(), options);
  ASSERT_TRUE(scratch.exists("shim.log")) << "the open of /dev/null never failed";
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  EXPECT_EQ(run.output, "\r\nError during run-time initialization\r\n");
  EXPECT_EQ(run.error, "tonerom: /dev/null: Too many open files in system\n");
}

}  // namespace
}  // namespace tonerom::testing
