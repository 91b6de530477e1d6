// Start-up: what the run learns about its console, and the settings it must give back.
#pragma once

#include <termios.h>

namespace tonerom {

struct ConsoleFlags {
  bool inputIsConsole = false;   // standard input is a terminal
  bool outputIsConsole = false;  // standard output is a terminal
  bool bothAreConsole() const { return inputIsConsole && outputIsConsole; }
};

// Takes the console flags, saves the terminal settings and keeps the break key from stopping
// the run. A step that fails ends the run with the start-up report.
void startUp();

const ConsoleFlags& consoleFlags();

// The terminal settings found at start; null when standard input is not a terminal.
const termios* startUpTerminalSettings();
// The keyboard in raw mode, for the prompts and the key prompt: every key reaches us at once,
// without echo, Ctrl+C as byte 3 and Enter as CR. Every ending puts the settings back.
void enterRawKeyboardMode();
// The settings found at start, again.
void leaveRawKeyboardMode();

// Puts back the terminal settings and the break setting found by startUp.
void restoreStartUpState();

// What a prompt has changed on the screen, put back on every way out while it is set: the
// endings and the terminating signals. Must be async-signal-safe.
using ScreenCleanup = void (*)();
void setScreenCleanup(ScreenCleanup cleanup);
void runScreenCleanup();

}  // namespace tonerom
