// Runs tonerom on a pseudo-terminal, as an operator at a terminal would: keys in, screen bytes
// out, and the terminal's settings readable before and after.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_binary.h"

namespace tonerom::testing {

struct TerminalOptions {
  unsigned short columns = 80;
  unsigned short rows = 24;
  // Standard output to this file instead of the terminal (the keyboard stays the input).
  std::optional<std::filesystem::path> outputFile;
  // Standard input from this file instead of the terminal (the screen stays the output).
  std::optional<std::filesystem::path> inputFile;
  std::vector<std::string> prefix;       // a command to run tonerom under (setpriv ...)
  std::vector<std::string> arguments;    // given to tonerom
  std::vector<std::string> environment;  // extra NAME=VALUE; TERM is xterm unless set here
  std::function<void()> inChild;         // runs in the child before exec (rlimits, signals)
  // Off, the screen shows exactly the bytes written; on, the driver adds a CR before each LF.
  bool outputProcessing = false;
};

class PseudoTerminal {
 public:
  PseudoTerminal(const std::filesystem::path& directory, const TerminalOptions& options = {});
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  void type(std::string_view keys);
  // Reads screen bytes until `text` has appeared (anywhere in all output so far); false on timeout.
  bool waitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads screen bytes until `done(screen)` holds; false on timeout.
  bool waitUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Collects screen bytes for a while, for checks that nothing (more) appears.
  void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(200));
  const std::string& screen() const { return screen_; }
  // Waits for the process to end; nullopt on timeout.
  std::optional<Exit> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool running();
  pid_t pid() const { return child_; }
  // The settings of the terminal's slave side, now, as `stty -g` would show them.
  termios settings() const;

 private:
  void readAvailable(int timeoutMs);
  void readRest();

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  std::optional<Exit> exit_;
  std::string screen_;
};

bool sameSettings(const termios& a, const termios& b);

// The settings a new test terminal starts with, taken without racing a tool that changes them
// as soon as it prompts.
termios initialTerminalSettings();

// Until the process blocks waiting for keys, as the key prompt does once its pause is over. Where
// /proc does not show system calls, waits out the pause instead.
bool waitUntilReading(pid_t pid);

// True while the process sleeps in a pause of its own; false when it does anything else or
// /proc does not show system calls.
bool sleeping(pid_t pid);

}  // namespace tonerom::testing
