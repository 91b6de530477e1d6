#include "runtime/signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tonerom {
namespace {

// Written by the run, read by the handlers: each field is complete before the flag that lets a
// handler use it is set.
struct Prepared {
  termios settings{};
  volatile sig_atomic_t haveSettings = 0;
  volatile sig_atomic_t terminalChanged = 0;
  char cursor[32] = {};
  volatile sig_atomic_t cursorFd = -1;
  volatile sig_atomic_t cursorLength = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t resized = 0;
};

Prepared prepared;

// Async-signal-safe: plain system calls on prepared bytes. The handlers are the one place
// outside the Env that calls the system, as no Env call may be made from a handler.
void restoreNow() {
  const int length = prepared.cursorLength;
  if (length > 0 && prepared.cursorFd >= 0) {
    (void)::write(prepared.cursorFd, prepared.cursor, static_cast<std::size_t>(length));
    prepared.cursorLength = 0;
  }
  if (prepared.haveSettings && prepared.terminalChanged) {
    ::tcsetattr(os::kStandardInput, TCSADRAIN, &prepared.settings);
    prepared.terminalChanged = 0;
  }
}

// The default action of the signal, now: inside its own handler the signal is blocked, so it
// is let through once its action is the default.
void actByDefault(int signal) {
  (void)::signal(signal, SIG_DFL);
  sigset_t only{};
  (void)sigemptyset(&only);
  (void)sigaddset(&only, signal);
  (void)::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(signal);
}

// The operator's session may go away while a prompt has the terminal in raw mode.
void leaveOnSignal(int signal) {
  restoreNow();
  actByDefault(signal);
  ::_exit(128 + signal);
}

void stopOnSignal(int signal) {
  const int saved = errno;
  restoreNow();
  actByDefault(signal);  // stopped here until continued
  struct sigaction again {};
  again.sa_handler = stopOnSignal;
  (void)sigemptyset(&again.sa_mask);
  (void)::sigaction(signal, &again, nullptr);
  // In a process group that no shell controls (the run leads its own session) the system drops
  // the stop: the terminal was put back all the same, so the wait for keys must take it again.
  (void)::raise(SIGCONT);
  errno = saved;
}

// Held back but while the run waits for keys, so that the wait ends with EINTR.
void onContinue(int /*signal*/) {
  prepared.continued = 1;
}

void onResize(int /*signal*/) {
  prepared.resized = 1;
}

constexpr int kWaking[] = {SIGCONT, SIGWINCH};

// Every catchable signal whose default action ends the process, but those the run ignores.
constexpr int kTerminating[] = {SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

}  // namespace

void prepareTerminalRestore(const termios& found) {
  prepared.haveSettings = 0;
  prepared.settings = found;
  prepared.haveSettings = 1;
}

void markTerminalChanged(bool changed) {
  prepared.terminalChanged = changed ? 1 : 0;
}

void prepareCursorRestore(int fd, std::string_view bytes) {
  prepared.cursorLength = 0;
  const std::size_t length = std::min(bytes.size(), sizeof prepared.cursor);
  std::copy_n(bytes.data(), length, prepared.cursor);
  prepared.cursorFd = fd;
  prepared.cursorLength = static_cast<sig_atomic_t>(length);
}

SignalEvents takeSignalEvents() {
  SignalEvents events;
  if (prepared.continued) {
    prepared.continued = 0;
    events.continued = true;
  }
  if (prepared.resized) {
    prepared.resized = 0;
    events.resized = true;
  }
  return events;
}

bool SignalSettings::save(os::Env& env, int signal, os::SignalHandler handler, bool putBack) {
  auto found = env.setSignalHandler(signal, handler);
  if (!found.ok()) return false;
  saved_.at(count_++) = {signal, found.value, putBack};
  return true;
}

bool SignalSettings::catchUnlessIgnored(os::Env& env, int signal, os::SignalHandler handler) {
  if (!save(env, signal, handler, false)) return false;
  const struct sigaction& found = saved_.at(count_ - 1).action;
  return found.sa_handler != SIG_IGN || env.restoreSignalAction(signal, found).ok();
}

bool SignalSettings::install(os::Env& env, bool keyboard) {
  if (keyboard && !env.holdSignals(kWaking).ok()) return false;
  if (!save(env, SIGINT, SIG_IGN, true)) return false;
  // Text that a closed pipe does not take is lost, not a reason to die.
  if (!save(env, SIGPIPE, SIG_IGN, false)) return false;
  // Beyond a file-size limit a write fails, and the listing reports a full disk.
  if (!save(env, SIGXFSZ, SIG_IGN, true)) return false;
  for (int signal : kTerminating) {
    if (!catchUnlessIgnored(env, signal, leaveOnSignal)) return false;
  }
  // Ctrl+Z reaches a prompt as a character; this is the signal sent by another program.
  return catchUnlessIgnored(env, SIGTSTP, stopOnSignal) &&
         catchUnlessIgnored(env, SIGCONT, onContinue) &&
         catchUnlessIgnored(env, SIGWINCH, onResize);
}

void SignalSettings::restore(os::Env& env) {
  while (count_ > 0) {
    const Saved& saved = saved_.at(--count_);
    if (saved.putBack) (void)env.restoreSignalAction(saved.signal, saved.action);
  }
}

}  // namespace tonerom
