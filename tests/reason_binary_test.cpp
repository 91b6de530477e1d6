// The tool's own lines on standard error (a failure's reason, the note on a created input)
// through the built binary: at the moment on a standard error of its own, and after the
// transcript's last line where standard error shares its file, pipe or terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/expected_output.h"
#include "support/host.h"
#include "support/pseudo_terminal.h"
#include "support/run_binary.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

using namespace std::chrono_literals;

const std::string kDirectoryLine = "tonerom: working.wav: Is a directory\n";
// The kernel refused the name for its directory, which the line names.
const std::string kDeniedLine = "tonerom: .: Permission denied (working.wav is created in it)\n";
const std::string kNoteLine = kCreatedInputNote + "\n";
const std::string kAccessError = reportPattern("Path/File access error");

void makeInputADirectory(const TempDir& dir) {
  std::filesystem::create_directory(dir / "working.wav");
}

// The shell runs the tool with its standard error sent elsewhere: `redirection` as sh has it.
std::vector<std::string> withStandardError(const std::string& redirection) {
  return {"sh", "-c", "exec \"$0\" \"$@\" " + redirection};
}

bool matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

TEST(ReasonBinary, StandardOutputKeepsTheReportAndStandardErrorGetsTheReason) {
  TempDir dir;
  makeInputADirectory(dir);
  const RunResult run = runTonerom(dir.path(), kAnswers);
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  EXPECT_TRUE(matches(run.output, kAccessError)) << run.output;
  EXPECT_EQ(run.error, kDirectoryLine);
}

// One file or one pipe collecting both, as 2>&1 | tee log makes it: the transcript as it was,
// and the lines after its last one.
TEST(ReasonBinary, WhereStandardErrorIsStandardOutputTheLinesFollowTheTranscript) {
  RunOptions sameFile;
  sameFile.errorToOutput = true;
  RunOptions samePipe;
  samePipe.prefix = {"sh", "-c", "\"$0\" \"$@\" 2>&1 | cat"};
  for (auto [shape, options] : {std::pair{"one file", sameFile}, {"one pipe", samePipe}}) {
    SCOPED_TRACE(shape);
    options.input = kAnswers;
    TempDir failing;
    makeInputADirectory(failing);
    const RunResult failed = runTonerom(failing.path(), options);
    EXPECT_TRUE(matches(failed.output, kAccessError + quoted(kDirectoryLine))) << failed.output;

    TempDir missing;
    const RunResult created = runTonerom(missing.path(), options);
    std::string whole = kPromptTranscript;
    whole += progressLines(1, 16);
    whole += kNoteLine;
    EXPECT_EQ(created.output, whole);

    // A break leaves the transcript's last line open: the lines begin on one of their own.
    options.input = "12\x03";
    TempDir broken;
    const RunResult stopped = runTonerom(broken.path(), options);
    EXPECT_EQ(stopped.output, "low = 12*Break*\n" + kNoteLine);
  }
}

// Reproduction: a user at a terminal in the wrong directory learns that the input was made.
TEST(ReasonBinary, ACreatedInputIsToldUnderTheFinishedScreen) {
  TempDir dir;
  PseudoTerminal terminal(dir.path());
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("1\r131072\r");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0}));
  const std::string screen = terminal.screen();
  EXPECT_TRUE(screen.ends_with("block  16  finished\r\n" + kNoteLine)) << screen;
  EXPECT_EQ(screen.find("tonerom: "), screen.size() - kNoteLine.size()) << screen;
  EXPECT_TRUE(dir.exists("working.wav"));
}

// Reproduction: a user who may not write the directory reads the reason under the key prompt,
// once the terminal is put back; with 2>&1 | tee log the log keeps it at its end.
TEST(ReasonBinary, AFailureAtTheTerminalIsToldAfterTheKeyPrompt) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0555);
  std::vector<std::string> user;
  if (::geteuid() == 0) {
    REQUIRE_PROGRAM("setpriv", "util-linux");
    user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  TerminalOptions options;
  options.prefix = user;
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  EXPECT_EQ(terminal.screen().find("tonerom: "), std::string::npos) << terminal.screen();
  terminal.type("k");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{1, 0}));
  EXPECT_TRUE(
      matches(terminal.screen(), kAccessError + quoted("\r\n" + kKeyPrompt + "\r\n" + kDeniedLine)))
      << terminal.screen();
  EXPECT_TRUE(sameSettings(terminal.settings(), before));

  TempDir logs;
  std::string asUser;
  for (const std::string& word : user) asUser += word + " ";
  RunOptions piped;
  piped.input = kAnswers;
  piped.prefix = {"sh", "-c", asUser + "\"$0\" \"$@\" 2>&1 | tee " + (logs / "log").string()};
  const RunResult run = runTonerom(dir.path(), piped);
  EXPECT_TRUE(matches(logs.read("log"), kAccessError + quoted(kDeniedLine))) << run.output;
  ::chmod(dir.path().c_str(), 0755);
}

// /dev/tty and the terminal's own device differ by inode, and are one screen all the same.
TEST(ReasonBinary, OneScreenUnderTwoNamesGetsTheLineAfterTheKeyPrompt) {
  TempDir dir;
  makeInputADirectory(dir);
  TerminalOptions options;
  options.prefix = withStandardError("2>/dev/tty");
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  terminal.type("k");
  ASSERT_TRUE(terminal.wait());
  EXPECT_TRUE(matches(terminal.screen(),
                      kAccessError + quoted("\r\n" + kKeyPrompt + "\r\n" + kDirectoryLine)))
      << terminal.screen();
}

// Standard error on another terminal is a place of its own: the line is there at the moment.
TEST(ReasonBinary, AnotherTerminalGetsTheLineAtTheMoment) {
  const int other = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::grantpt(other), 0);
  ASSERT_EQ(::unlockpt(other), 0);
  const std::string otherName = ::ptsname(other);
  TempDir dir;
  makeInputADirectory(dir);
  TerminalOptions options;
  options.prefix = withStandardError("2>" + otherName);
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
  std::string seen;
  for (int tries = 0; tries < 100 && seen.find('\n') == std::string::npos; ++tries) {
    pollfd ready{other, POLLIN, 0};
    if (::poll(&ready, 1, 100) == 1) {
      char bytes[256];
      const ssize_t got = ::read(other, bytes, sizeof bytes);
      if (got > 0) seen.append(bytes, static_cast<std::size_t>(got));
    }
  }
  EXPECT_NE(seen.find("tonerom: working.wav: Is a directory"), std::string::npos) << seen;
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  terminal.type("k");
  ASSERT_TRUE(terminal.wait());
  EXPECT_EQ(terminal.screen().find("tonerom: "), std::string::npos) << terminal.screen();
  ::close(other);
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

// A signal that ends the run puts the terminal back, then writes what is held.
TEST(ReasonBinary, ASignalEndingWritesTheHeldLinesAfterTheTerminalIsPutBack) {
  TempDir dir;
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(dir.path());
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("12")) << terminal.screen();
  EXPECT_EQ(terminal.screen().find("tonerom: "), std::string::npos) << terminal.screen();
  ::kill(terminal.pid(), SIGTERM);
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->signal, SIGTERM);
  EXPECT_TRUE(terminal.screen().ends_with("\n" + kNoteLine)) << terminal.screen();
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
}

TEST(ReasonBinary, ACreatedInputIsToldAtTheMomentOnAStandardErrorOfItsOwn) {
  TempDir dir;
  const RunResult run = runTonerom(dir.path(), kAnswers);
  EXPECT_EQ(run.exit, (Exit{0, 0}));
  EXPECT_EQ(run.output, kPromptTranscript + progressLines(1, 16));
  EXPECT_EQ(run.error, kNoteLine);
  EXPECT_EQ(dir.read("working.wav"), "");
  // Found again by the next run: nothing more to tell.
  EXPECT_EQ(runTonerom(dir.path(), kAnswers).error, "");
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
  options.environment = {"LD_PRELOAD=" FAIL_SHIM_PATH, "TONEROM_FAIL=open:1:ENFILE:/dev/null",
                         "TONEROM_FAIL_LOG=" + (scratch / "shim.log").string(),
                         asanOptionsWithShimFirst()};
  const RunResult run = runTonerom(dir.path(), options);
  ASSERT_TRUE(scratch.exists("shim.log")) << "the open of /dev/null never failed";
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  EXPECT_EQ(run.output, "\r\nError during run-time initialization\r\n");
  EXPECT_EQ(run.error, "tonerom: /dev/null: Too many open files in system\n");
}

}  // namespace
}  // namespace tonerom::testing
