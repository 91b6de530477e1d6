#include "support/scripted_console.h"

#include <algorithm>

namespace tonerom::testing {

bool ScriptedConsole::standard(os::Descriptor file) {
  return file == os::kStandardInput || file == os::kStandardOutput || file == os::kStandardError;
}

std::vector<int> ScriptedConsole::signalsLeftChanged() const {
  return changed_;
}

os::Result<std::size_t> ScriptedConsole::read(os::Descriptor file, std::span<unsigned char> into) {
  if (file != os::kStandardInput) return EnvWrapper::read(file, into);
  const std::size_t n = std::min(into.size(), input_.size() - read_);
  std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(read_), n, into.begin());
  read_ += n;
  return {n};
}

os::Result<std::size_t> ScriptedConsole::write(os::Descriptor file,
                                               std::span<const unsigned char> bytes) {
  if (file == os::kStandardOutput) {
    transcript_.append(bytes.begin(), bytes.end());
    return {bytes.size()};
  }
  if (file == os::kStandardError) {
    errors_.append(bytes.begin(), bytes.end());
    return {bytes.size()};
  }
  return EnvWrapper::write(file, bytes);
}

bool ScriptedConsole::isCharacterDevice(os::Descriptor file) {
  return standard(file) ? false : EnvWrapper::isCharacterDevice(file);
}

// The standard three are pipes, whatever the test process has as its own.
os::Result<os::FileStatus> ScriptedConsole::fileStatus(os::Descriptor file) {
  if (standard(file)) return {os::FileStatus{os::FileStatus::Kind::Fifo, 1, 0, 0, 0}};
  return EnvWrapper::fileStatus(file);
}

bool ScriptedConsole::isTerminal(os::Descriptor file) {
  return standard(file) ? false : EnvWrapper::isTerminal(file);
}

// A file: what it holds is there at once, and so is its end.
bool ScriptedConsole::waitReadable(os::Descriptor file, int timeoutMs) {
  return file == os::kStandardInput || EnvWrapper::waitReadable(file, timeoutMs);
}

os::Wait ScriptedConsole::waitForInput(os::Descriptor file, int timeoutMs,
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
  auto last = std::find(changed_.rbegin(), changed_.rend(), signal);
  if (last != changed_.rend()) changed_.erase(std::next(last).base());
  return {0};
}

}  // namespace tonerom::testing
