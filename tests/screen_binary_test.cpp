// What a real terminal emulator shows of an answer that is longer than the terminal is wide.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/host.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

class Tmux {
 public:
  Tmux(const TempDir& dir, int columns, int rows)
      : server_("tonerom-test-" + std::to_string(::getpid())) {
    run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
        shellQuote("cd " + shellQuote(dir.path().string()) + " && " + shellQuote(toneromBinary()) +
                   "; sleep 30"));
  }
  ~Tmux() { run("kill-server"); }

  void keys(const std::string& keys) { run("send-keys " + keys); }
  std::string screen() { return capture("tmux -L " + server_ + " capture-pane -p"); }
  std::string cursor() {
    return capture("tmux -L " + server_ + " display-message -p '#{cursor_y},#{cursor_x}'");
  }
  // Waits until the screen holds `text`.
  bool waitFor(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  void run(const std::string& arguments) {
    // Judged by the screen it leaves: kill-server fails when the program already ended it.
    const int status =
        std::system(("tmux -L " + server_ + " " + arguments + " >/dev/null 2>&1").c_str());
    (void)status;
  }
  std::string server_;
};

TEST(ScreenBinary, LongAnswerWrapsAndIsEditedInTheMiddle) {
  REQUIRE_PROGRAM("tmux", "tmux");
  TempDir dir;
  Tmux tmux(dir, 20, 8);
  ASSERT_TRUE(tmux.waitFor("low ="));  // capture-pane drops trailing blanks
  // 40 characters after a 6-character prompt: three rows of 20.
  tmux.keys("1234567890123456789012345678901234567890");
  ASSERT_TRUE(tmux.waitFor("7890"));
  // Into the middle of the second row, insert there, then delete on the first row.
  tmux.keys("Home");
  for (int i = 0; i < 20; ++i) tmux.keys("Right");
  tmux.keys("Insert ab");
  ASSERT_TRUE(tmux.waitFor("ab"));
  EXPECT_EQ(tmux.cursor(), "1,8\n");
  tmux.keys("Home Delete Delete");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(
      tmux.screen().starts_with("low = 34567890123456\n"
                                "7890ab12345678901234\n"
                                "567890\n"
                                "\n"))
      << tmux.screen();
  EXPECT_EQ(tmux.cursor(), "0,6\n");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Redo from start"));
  EXPECT_TRUE(
      tmux.screen().starts_with("low = 34567890123456\n"
                                "7890ab12345678901234\n"
                                "567890\n"
                                "\n"
                                "Redo from start\n"
                                "low =\n"))
      << tmux.screen();
}

}  // namespace
}  // namespace tonerom::testing
