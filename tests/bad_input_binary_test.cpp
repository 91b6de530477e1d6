// Answers of every length and every byte value, piped and typed: the run never breaks down, the
// answer keeps to 255 characters, and the prompt goes on working.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/pseudo_terminal.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

// What is left of n characters that arrive together: groups of 16, each taken whole or refused
// whole with one bell when it would pass 255 characters.
struct Kept {
  std::size_t length = 0;
  int bells = 0;
};

Kept keptOf(std::size_t n) {
  Kept kept;
  for (std::size_t done = 0; done < n; done += 16) {
    const std::size_t group = std::min<std::size_t>(16, n - done);
    if (kept.length + group <= 255) {
      kept.length += group;
    } else {
      ++kept.bells;
    }
  }
  return kept;
}

TEST(BadInputBinary, PipedAnswersOfEveryLength) {
  TempDir dir;
  for (std::size_t n = 0; n <= 300; n += n < 250 ? 23 : 1) {
    auto run = runTonerom(dir.path(), std::string(n, '0') + "\n1\n");
    const Kept kept = keptOf(n);
    const std::string expected =
        "low = " + std::string(static_cast<std::size_t>(kept.bells), '\a') +
        std::string(kept.length, '0') + "\r\nhigh = 1\r\n";
    EXPECT_EQ(run.output.substr(0, expected.size()), expected) << n << " characters";
    EXPECT_EQ(run.exit, (Exit{0, 0})) << n << " characters";
  }
}

TEST(BadInputBinary, PipedAnswerOfEveryByteValue) {
  TempDir dir;
  for (int byte = 0; byte < 256; ++byte) {
    std::string input(1, static_cast<char>(byte));
    input += "\r\n1\r\n2\r\n3\r\n";
    auto run = runTonerom(dir.path(), input);
    // Only the break byte stops the run; anything else is edited, refused or taken.
    EXPECT_EQ(run.exit, byte == 3 ? (Exit{130, 0}) : (Exit{0, 0})) << "byte " << byte;
    if (byte != 3) {
      EXPECT_NE(run.output.find("block  16  finished\r\n"), std::string::npos) << "byte " << byte;
    }
  }
}

TEST(BadInputBinary, EveryByteTypedAtTheTerminal) {
  TempDir dir;
  PseudoTerminal terminal(dir.path());
  const termios before = initialTerminalSettings();
  ASSERT_TRUE(terminal.waitFor("low = "));
  std::string all;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != 3 && byte != 13) all += static_cast<char>(byte);
  }
  terminal.type(all);
  terminal.settle();
  terminal.type(
      "\x15"
      "7\r"
      "9\r");  // Ctrl+U erases whatever is left, then two answers
  auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0})) << terminal.screen();
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
}

TEST(BadInputBinary, TheCharacterAfter255TypedRingsTheBell) {
  TempDir dir;
  PseudoTerminal terminal(dir.path());
  ASSERT_TRUE(terminal.waitFor("low = "));
  // One key at a time, each shown before the next: no groups.
  for (int i = 0; i < 255; ++i) {
    terminal.type("0");
    ASSERT_TRUE(terminal.waitUntil([i](const std::string& screen) {
      return std::count(screen.begin(), screen.end(), '0') == i + 1;
    }));
  }
  EXPECT_EQ(terminal.screen().find('\a'), std::string::npos);
  terminal.type("0");
  ASSERT_TRUE(terminal.waitFor("\a"));
  terminal.type("\r5\r");
  auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0}));
}

}  // namespace
}  // namespace tonerom::testing
