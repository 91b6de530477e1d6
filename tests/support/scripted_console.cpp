/*
 * Serves reads of standard input from the script and appends writes to one of two strings. The
 * streams hold no bytes themselves: they reach into the console that owns them, which also keeps
 * the read position. Signal calls leave the process alone and only keep a list, which setting a
 * handler extends and restoring shortens.
 */
#include "support/scripted_console.h"

#include <algorithm>

namespace tonerom::testing {

std::vector<int> ScriptedConsole::signalsLeftChanged() const {
  return changed_;
}

os::Result<std::size_t> ScriptedConsole::Stream::read(std::span<unsigned char> into) {
  if (which_ != os::kStandardInput) return {0, EBADF};
  // At the end of the script this is 0, which a reader takes as the end of the file. read_ never
  // passes the size, so the subtraction cannot wrap.
  const std::size_t n = std::min(into.size(), console_.input_.size() - console_.read_);
  std::copy_n(console_.input_.begin() + static_cast<std::ptrdiff_t>(console_.read_), n,
              into.begin());
  console_.read_ += n;
  return {n};
}

os::Result<std::size_t> ScriptedConsole::Stream::write(std::span<const unsigned char> bytes) {
  if (which_ == os::kStandardInput) return {0, EBADF};
  std::string& kept = which_ == os::kStandardOutput ? console_.transcript_ : console_.errors_;
  kept.append(bytes.begin(), bytes.end());
  return {bytes.size()};
}

os::FileIo& ScriptedConsole::standard(os::Standard which) {
  // The enumerator is the index, so streams_ has to list its three in the order of their values.
  return streams_[static_cast<std::size_t>(which)];
}

bool ScriptedConsole::isTerminal(os::Standard /*file*/) {
  return false;
}

// A file: what it holds is there at once, and so is its end.
bool ScriptedConsole::waitReadable(os::Standard file, int timeoutMs) {
  return file == os::kStandardInput || EnvWrapper::waitReadable(file, timeoutMs);
}

os::Wait ScriptedConsole::waitForInput(os::Standard file, int timeoutMs,
                                       const sigset_t* signalMask) {
  if (file == os::kStandardInput) return os::Wait::Ready;
  return EnvWrapper::waitForInput(file, timeoutMs, signalMask);
}

os::Result<sigset_t> ScriptedConsole::holdSignals(std::span<const int> /*signals*/) {
  sigset_t none{};
  (void)sigemptyset(&none);
  return {none};
}

os::Result<struct sigaction> ScriptedConsole::setSignalHandler(int signal,
                                                               os::SignalHandler /*handler*/) {
  changed_.push_back(signal);
  struct sigaction found {};
  found.sa_handler = SIG_DFL;
  return {found};
}

os::Result<int> ScriptedConsole::restoreSignalAction(int signal,
                                                     const struct sigaction& /*action*/) {
  // Searched from the back, so the latest change is taken off: {2, 15, 2} becomes {2, 15} on
  // restoring 2.
  auto last = std::find(changed_.rbegin(), changed_.rend(), signal);
  // base() points one past the element a reverse iterator stands for, hence the step by next.
  if (last != changed_.rend()) changed_.erase(std::next(last).base());
  return {0};
}

}  // namespace tonerom::testing
