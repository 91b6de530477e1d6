// The terminal as the run found it and as it must leave it: whether standard input and output
// are the console, the settings found at start, raw mode while a prompt or the key prompt waits
// for keys, and the cursor shape to put back. The one owner of all of it.
#pragma once

#include <termios.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/os.h"

namespace tonerom {

struct ConsoleFlags {
  bool inputIsConsole = false;   // standard input is a terminal
  bool outputIsConsole = false;  // standard output is a terminal
  bool bothAreConsole() const { return inputIsConsole && outputIsConsole; }
};

class Terminal {
 public:
  explicit Terminal(os::Env& env) : env_(env) {}
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes the console flags and the settings of a terminal standard input; false when those
  // cannot be read.
  [[nodiscard]] os::Result<int> take();

  const ConsoleFlags& flags() const { return flags_; }
  // The settings found at start; null when standard input is not a terminal.
  const termios* settingsFoundAtStart() const { return found_ ? &*found_ : nullptr; }

  // The keyboard in raw mode for the life of the scope: every key reaches us at once, without
  // echo, Ctrl+C as byte 3 and Enter as CR. Nothing happens when standard input is no terminal.
  class [[nodiscard]] RawMode {
   public:
    explicit RawMode(Terminal& terminal) : terminal_(terminal) { terminal_.enterRawMode(); }
    ~RawMode() { terminal_.leaveRawMode(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

   private:
    Terminal& terminal_;
  };
  RawMode rawMode() { return RawMode(*this); }

  // Keys that were already waiting when raw mode was taken, as the count of their bytes: the
  // terminal's own line editing had them, so an Enter among them arrives as LF. Taking the
  // count clears it.
  std::size_t takeCookedTypeAhead();

  // After the run was stopped and continued, the shell has put the terminal in its own mode:
  // raw mode again, while a scope wants it and once the run is in the foreground (from the
  // background it would be stopped for it). False when it could not be taken back now.
  bool retakeRawMode();

  // A prompt shows a cursor shape of its own on `screen`; `restore` puts the terminal's back.
  void cursorShapeShown(os::FileIo& screen, std::string_view restore);
  // The prompt has put the shape back itself.
  void cursorShapeRestored();

  // The settings found at start, when the run changed them, and the cursor shape.
  void restore();

 private:
  void enterRawMode();
  void applyRawMode();
  void leaveRawMode();

  os::Env& env_;
  ConsoleFlags flags_;
  std::optional<termios> found_;
  bool changed_ = false;  // the settings differ from those found
  bool rawWanted_ = false;
  std::size_t cookedTypeAhead_ = 0;
  os::FileIo* cursorScreen_ = nullptr;
  std::string cursorRestore_;
};

}  // namespace tonerom
