#include "runtime/signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "runtime/held_lines.h"

namespace tonerom {
namespace {

// Written by the run, read by the handlers: each field is complete before the flag that lets a
// handler use it is set. The flags are lock-free atomics, whose sequentially consistent stores
// and loads also order the plain fields around them for a handler on this thread.
using Flag = std::atomic<int>;
static_assert(Flag::is_always_lock_free, "the handlers need flags that take no lock");

struct Prepared {
  termios settings{};
  Flag haveSettings{0};
  Flag terminalChanged{0};
  char cursor[32] = {};
  Flag cursorFd{-1};
  Flag cursorLength{0};
  Flag continued{0};
  Flag resized{0};
  char removals[4][64] = {};
  Flag removalCount{0};
};

Prepared prepared;

// Async-signal-safe: plain system calls on prepared bytes. The handlers are the one place
// outside the Env that calls the system, as no Env call may be made from a handler.
void restoreNow() {
  const int length = prepared.cursorLength.load();
  const int fd = prepared.cursorFd.load();
  if (length > 0 && fd >= 0) {
    // A screen that refuses it leaves nothing to do: the process is on its way out.
    const ssize_t written = ::write(fd, prepared.cursor, static_cast<std::size_t>(length));
    (void)written;
    prepared.cursorLength.store(0);
  }
  if (prepared.haveSettings.load() != 0 && prepared.terminalChanged.load() != 0) {
    ::tcsetattr(static_cast<int>(os::kStandardInput), TCSADRAIN, &prepared.settings);
    prepared.terminalChanged.store(0);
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

// What the process leaves half made or out of date; a stop leaves it for later.
void removeNow() {
  for (int i = 0; i < prepared.removalCount.load(); ++i) (void)::unlink(prepared.removals[i]);
  prepared.removalCount.store(0);
}

// The tool's own lines held for after the transcript, which ends here.
void writeHeldNow() {
  HeldErrorLines& held = heldErrorLines();
  if (!held.holding.load()) return;
  std::string_view text = held.lines.text();
  if (text.empty()) return;
  const auto writeAll = [](std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written =
          ::write(static_cast<int>(os::kStandardError), bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  };
  if (held.lineOpen.load()) writeAll("\n");
  writeAll(text);
  held.holding.store(false);
}

// The operator's session may go away while a prompt has the terminal in raw mode.
void leaveOnSignal(int signal) {
  removeNow();
  restoreNow();
  writeHeldNow();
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
  prepared.continued.store(1);
}

void onResize(int /*signal*/) {
  prepared.resized.store(1);
}

constexpr int kWaking[] = {SIGCONT, SIGWINCH};

// Every catchable signal whose default action ends the process, but those the run ignores.
constexpr int kTerminating[] = {SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// Those and the others that end the process: the break key, a closed pipe, the real-time ones.
std::vector<int> signalsThatEnd() {
  std::vector<int> signals(std::begin(kTerminating), std::end(kTerminating));
  signals.insert(signals.end(), {SIGINT, SIGPIPE});
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

}  // namespace

HeldSignals::HeldSignals(os::Env& env) : env_(env) {
  auto found = env_.holdSignals(signalsThatEnd());
  held_ = found.ok();
  before_ = found.value;
}

HeldSignals::~HeldSignals() {
  if (held_) (void)env_.setSignalMask(before_);
}

void prepareTerminalRestore(const termios& found) {
  prepared.haveSettings.store(0);
  prepared.settings = found;
  prepared.haveSettings.store(1);
}

void markTerminalChanged(bool changed) {
  prepared.terminalChanged.store(changed ? 1 : 0);
}

void prepareCursorRestore(const os::FileIo& screen, std::string_view bytes) {
  prepared.cursorLength.store(0);
  const std::size_t length = std::min(bytes.size(), sizeof prepared.cursor);
  std::copy_n(bytes.data(), length, prepared.cursor);
  prepared.cursorFd.store(screen.number());
  prepared.cursorLength.store(static_cast<int>(length));
}

void forgetCursorRestore() {
  prepared.cursorLength.store(0);
  prepared.cursorFd.store(-1);
}

void prepareRemovals(std::span<const std::string> names) {
  prepared.removalCount.store(0);
  std::size_t count = 0;
  for (const std::string& name : names) {
    if (count == std::size(prepared.removals)) break;
    char(&slot)[64] = prepared.removals[count];
    if (name.size() >= sizeof slot) break;
    std::copy_n(name.data(), name.size(), slot);
    slot[name.size()] = '\0';
    ++count;
  }
  prepared.removalCount.store(static_cast<int>(count));
}

void forgetRemovals() {
  prepared.removalCount.store(0);
}

void resetSignalHandOff() {
  forgetRemovals();
  prepared.haveSettings.store(0);
  prepared.terminalChanged.store(0);
  forgetCursorRestore();
  prepared.continued.store(0);
  prepared.resized.store(0);
}

SignalEvents takeSignalEvents() {
  SignalEvents events;
  events.continued = prepared.continued.exchange(0) != 0;
  events.resized = prepared.resized.exchange(0) != 0;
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
  if (keyboard) {
    auto found = env.holdSignals(kWaking);
    if (!found.ok()) return false;
    waitMask_ = found.value;
    holding_ = true;
  }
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

bool SignalSettings::installForWriting(os::Env& env) {
  const auto removeFirst = [&](int signal) {
    if (!save(env, signal, leaveOnSignal, true)) return false;
    const struct sigaction& found = saved_.at(count_ - 1).action;
    return found.sa_handler != SIG_IGN || env.restoreSignalAction(signal, found).ok();
  };
  if (!save(env, SIGXFSZ, SIG_IGN, true)) return false;
  const std::vector<int> ending = signalsThatEnd();
  return std::all_of(ending.begin(), ending.end(), removeFirst);
}

void SignalSettings::restore(os::Env& env) {
  while (count_ > 0) {
    const Saved& saved = saved_.at(--count_);
    if (saved.putBack) (void)env.restoreSignalAction(saved.signal, saved.action);
  }
}

}  // namespace tonerom
