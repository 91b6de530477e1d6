// The signals a run changes, and what a signal that ends the process puts back first. The
// handlers read only bytes prepared here before they can run.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "runtime/os.h"

namespace tonerom {

// What the handlers put back: the terminal settings found at start, while the run has changed
// them, and the bytes that give the terminal its cursor shape back, while a prompt shows its own.
void prepareTerminalRestore(const termios& found);
void markTerminalChanged(bool changed);
void prepareCursorRestore(int fd, std::string_view bytes);

class SignalSettings {
 public:
  // Keeps the break key from stopping the run, lets a closed pipe lose text instead of ending
  // the process, and has the signals that end it put the terminal back first. False when the
  // system refuses a disposition.
  [[nodiscard]] bool install(os::Env& env);
  // The dispositions found at start, again, for the break key: the others end with the process.
  void restore(os::Env& env);

 private:
  // `putBack`: given back at the end, where the system's setting matters to what follows.
  bool save(os::Env& env, int signal, os::SignalHandler handler, bool putBack);

  struct Saved {
    int signal;
    struct sigaction action;
    bool putBack;
  };
  std::array<Saved, 8> saved_{};
  std::size_t count_ = 0;
};

}  // namespace tonerom
