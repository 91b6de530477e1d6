// The signals a run changes, and what a signal that ends or stops the process puts back first.
// The handlers read only bytes prepared here before they can run.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "runtime/os.h"

namespace tonerom {

// What the handlers put back: the terminal settings found at start, while the run has changed
// them, and the bytes that give the terminal its cursor shape back, while a prompt shows its own.
void prepareTerminalRestore(const termios& found);
void markTerminalChanged(bool changed);
void prepareCursorRestore(const os::FileIo& screen, std::string_view bytes);
void forgetCursorRestore();
// Files that a signal ending the process removes first, as they would be left half made: the
// names are copied now. The temporary file that becomes the input.
void prepareRemovals(std::span<const std::string> names);
void forgetRemovals();

// Nothing prepared and nothing come: the state of a process that has not run yet, for a run
// that starts after another in the same process.
void resetSignalHandOff();

// What came while the run waited for a key: it continued after a stop, or the terminal was
// resized. Taking them clears them.
struct SignalEvents {
  bool continued = false;
  bool resized = false;
};
SignalEvents takeSignalEvents();

// Every signal that would end the process held back for the life of the scope, the real-time
// ones included: what comes meanwhile acts once the scope ends. For steps that must not be cut
// in two, such as the renames of a set of files.
class HeldSignals {
 public:
  explicit HeldSignals(os::Env& env);
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals();

 private:
  os::Env& env_;
  bool held_ = false;
  sigset_t before_{};
};

class SignalSettings {
 public:
  // Keeps the break key from stopping the run, lets a closed pipe lose text and a file-size
  // limit fail a write instead of ending the process, has every signal that ends or stops it
  // put the terminal back first, and, with the keyboard as input, ends the wait for keys when
  // the run continues or the terminal is resized. False when the system refuses.
  [[nodiscard]] bool install(os::Env& env, bool keyboard);
  // For a command that writes a file in place of another without any prompt: the break key
  // and every signal that ends the process (a closed pipe and the real-time ones included)
  // remove the files prepared above first, and a file-size limit fails a write. False when the
  // system refuses.
  [[nodiscard]] bool installForWriting(os::Env& env);
  // What start-up found for the break key and the file-size limit, again: the others end with
  // the process.
  void restore(os::Env& env);
  // For the wait for keys: the signal mask that lets the held signals through, or null when
  // none are held.
  const sigset_t* waitMask() const { return holding_ ? &waitMask_ : nullptr; }

 private:
  // `putBack`: given back at the end.
  bool save(os::Env& env, int signal, os::SignalHandler handler, bool putBack);
  // As `save`, but a signal found ignored stays ignored (nohup and friends asked for that).
  bool catchUnlessIgnored(os::Env& env, int signal, os::SignalHandler handler);

  struct Saved {
    int signal;
    struct sigaction action;
    bool putBack;
  };
  std::array<Saved, 56> saved_{};
  std::size_t count_ = 0;
  bool holding_ = false;
  sigset_t waitMask_{};
};

}  // namespace tonerom
