// Signals against the built binary at a terminal: the break key is ignored outside the answer
// editing and while the key prompt waits, and signals that end the run leave the terminal's
// settings as they were found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_output.h"
#include "support/pseudo_terminal.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What /proc says the process does with the signal.
bool ignores(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) {
      const std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal - 1)) & 1;
    }
  }
  ADD_FAILURE() << "no SigIgn line for process " << pid;
  return false;
}

// A listing of an empty input: every value reads 0.
std::string emptyInputListing(int block) {
  return expectedListing(std::vector<int>(kPositions, 0), block);
}

void answer(PseudoTerminal& terminal, const std::string& low, const std::string& high) {
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type(low + "\r");
  ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
  terminal.type(high + "\r");
}

// Reads what the tool writes into a FIFO, from before it opens its end until `size` bytes and
// the end of its writing.
std::string drainFifo(const fs::path& path, std::size_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return "cannot open the FIFO";
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
    pollfd watched{fd, POLLIN, 0};
    ::poll(&watched, 1, 20);
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    } else {
      std::this_thread::sleep_for(1ms);  // no writer yet, or nothing written yet
    }
  }
  ::close(fd);
  return got;
}

TEST(SignalTerminal, BreakWhileNoPromptWaitsDoesNotStopTheRun) {
  TempDir dir;
  dir.write("working.wav", "");
  // The run stops at blck_3.asm until someone reads it: a time when no prompt waits.
  ASSERT_EQ(::mkfifo((dir / "blck_3.asm").c_str(), 0666), 0);
  PseudoTerminal terminal(dir.path());
  answer(terminal, "1", "131072");
  ASSERT_TRUE(terminal.waitFor("block  3  finished\r\n")) << terminal.screen();
  EXPECT_TRUE(ignores(terminal.pid(), SIGINT));
  terminal.type("\x03");  // the terminal is back in its own mode: its break key signals
  // Its echo shows that the terminal has dealt with the key, before the run may go on.
  ASSERT_TRUE(terminal.waitFor("^C")) << terminal.screen();
  ::kill(terminal.pid(), SIGINT);
  const std::string listing = drainFifo(dir / "blck_3.asm", 38932);
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0})) << "the break stopped the run";
  EXPECT_TRUE(listing == emptyInputListing(3)) << listing.size() << " bytes";
  for (int block = 4; block < 16; ++block) {
    const std::string name = listingName(block);
    EXPECT_TRUE(dir.read(name) == emptyInputListing(block)) << name;
  }
  EXPECT_TRUE(terminal.screen().ends_with("block  16  finished\r\n")) << terminal.screen();
}

// At the prompts the break key arrives as a character; the signal itself changes nothing.
TEST(SignalTerminal, BreakSignalIsIgnoredWhileAPromptWaits) {
  TempDir dir;
  dir.write("working.wav", "");
  PseudoTerminal terminal(dir.path());
  for (const auto& [prompt, typed] : {std::pair{"low = ", "1\r"}, std::pair{"high = ", "2\r"}}) {
    ASSERT_TRUE(terminal.waitFor(prompt)) << terminal.screen();
    ASSERT_TRUE(waitUntilReading(terminal.pid()));
    EXPECT_TRUE(ignores(terminal.pid(), SIGINT)) << prompt;
    ::kill(terminal.pid(), SIGINT);
    terminal.type(typed);
  }
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0}));
  EXPECT_TRUE(dir.exists("blck_F.asm"));
}

TEST(SignalTerminal, BreakSignalIsIgnoredAtTheKeyPrompt) {
  TempDir dir;
  fs::create_directory(dir / "working.wav");
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(dir.path());
  ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  EXPECT_TRUE(ignores(terminal.pid(), SIGINT));
  ::kill(terminal.pid(), SIGINT);
  terminal.type("k");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{1, 0}));
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
}

TEST(SignalTerminal, TerminatingSignalsAtTheKeyPromptRestoreTheTerminal) {
  for (int signal : {SIGTERM, SIGHUP}) {
    TempDir dir;
    fs::create_directory(dir / "working.wav");
    const termios before = initialTerminalSettings();
    PseudoTerminal terminal(dir.path());
    ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
    // The key prompt has put the terminal in its own mode.
    ASSERT_TRUE(terminal.waitUntil(
        [&](const std::string&) { return !sameSettings(terminal.settings(), before); }));
    ::kill(terminal.pid(), signal);
    const auto exit = terminal.wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->signal, signal);
    EXPECT_TRUE(sameSettings(terminal.settings(), before)) << "signal " << signal;
  }
}

// Started under nohup or the like, a hangup does not end the run.
TEST(SignalTerminal, HangupIgnoredByTheCallerStaysIgnored) {
  TempDir dir;
  dir.write("working.wav", "");
  TerminalOptions options;
  options.inChild = [] { ::signal(SIGHUP, SIG_IGN); };
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  EXPECT_TRUE(ignores(terminal.pid(), SIGHUP));
  ::kill(terminal.pid(), SIGHUP);
  terminal.type("1\r2\r");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0}));
}

}  // namespace
}  // namespace tonerom::testing
