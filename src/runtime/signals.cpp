#include "runtime/signals.h"

#include <unistd.h>

#include <algorithm>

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

[[noreturn]] void dieBySignal(int signal) {
  (void)::signal(signal, SIG_DFL);
  // Inside its own handler the signal is blocked; let it through so that it ends the process.
  sigset_t only{};
  (void)sigemptyset(&only);
  (void)sigaddset(&only, signal);
  (void)::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(signal);
  ::_exit(128 + signal);
}

// The operator's session may go away while a prompt has the terminal in raw mode.
void leaveOnSignal(int signal) {
  restoreNow();
  dieBySignal(signal);
}

// Signals that end the run and must find the terminal put back.
constexpr int kTerminating[] = {SIGTERM, SIGHUP};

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

bool SignalSettings::save(os::Env& env, int signal, os::SignalHandler handler, bool putBack) {
  auto found = env.setSignalHandler(signal, handler);
  if (!found.ok()) return false;
  saved_.at(count_++) = {signal, found.value, putBack};
  return true;
}

bool SignalSettings::install(os::Env& env) {
  if (!save(env, SIGINT, SIG_IGN, true)) return false;
  // Text that a closed pipe does not take is lost, not a reason to die.
  if (!save(env, SIGPIPE, SIG_IGN, false)) return false;
  for (int signal : kTerminating) {
    if (!save(env, signal, leaveOnSignal, false)) return false;
    const struct sigaction& found = saved_.at(count_ - 1).action;
    // nohup and friends asked for this signal to be ignored: keep it that way.
    if (found.sa_handler == SIG_IGN && !env.restoreSignalAction(signal, found).ok()) return false;
  }
  return true;
}

void SignalSettings::restore(os::Env& env) {
  while (count_ > 0) {
    const Saved& saved = saved_.at(--count_);
    if (saved.putBack) (void)env.restoreSignalAction(saved.signal, saved.action);
  }
}

}  // namespace tonerom
