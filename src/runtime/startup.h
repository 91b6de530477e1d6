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
// Whoever changes the terminal's settings says so, so that every ending puts them back.
void noteTerminalChanged();

// Puts back the terminal settings and the break setting found by startUp.
void restoreStartUpState();

// Called on the way out by SIGTERM or SIGHUP; must be async-signal-safe.
using SignalCleanup = void (*)();
void setSignalCleanup(SignalCleanup cleanup);

}  // namespace tonerom
