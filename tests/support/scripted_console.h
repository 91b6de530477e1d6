// The surroundings of an in-process run: standard input from a script, standard output and
// standard error collected, no terminal, and signal settings recorded rather than given to the
// process that runs the tests. Everything else is the real system; a FaultEnv over it fails
// what a test chooses and resolves the file names in a directory of the test's.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/os.h"
#include "support/fault_env.h"

namespace tonerom::testing {

class ScriptedConsole : public os::EnvWrapper {
 public:
  // `input`: what standard input holds, a file or pipe that ends after it.
  explicit ScriptedConsole(std::string input)
      : EnvWrapper(realSystem()), input_(std::move(input)) {}

  const std::string& transcript() const { return transcript_; }
  const std::string& errors() const { return errors_; }
  // Signals whose settings the run changed and did not put back.
  std::vector<int> signalsLeftChanged() const;

  os::Result<int> keepStandardDescriptorsOpen() override { return {0}; }
  os::Result<std::size_t> read(os::Descriptor file, std::span<unsigned char> into) override;
  os::Result<std::size_t> write(os::Descriptor file, std::span<const unsigned char> bytes) override;
  bool isCharacterDevice(os::Descriptor file) override;
  os::Result<os::FileStatus> fileStatus(os::Descriptor file) override;
  bool isTerminal(os::Descriptor file) override;
  bool waitReadable(os::Descriptor file, int timeoutMs) override;
  os::Wait waitForInput(os::Descriptor file, int timeoutMs, const sigset_t* signalMask) override;
  std::string characterSet() override { return "ANSI_X3.4-1968"; }
  os::Result<sigset_t> holdSignals(std::span<const int> signals) override;
  os::Result<struct sigaction> setSignalHandler(int signal, os::SignalHandler handler) override;
  os::Result<int> restoreSignalAction(int signal, const struct sigaction& action) override;
  void sleepMilliseconds(int /*ms*/) override {}

 private:
  static bool standard(os::Descriptor file);

  std::string input_;
  std::size_t read_ = 0;
  std::string transcript_;
  std::string errors_;
  std::vector<int> changed_;  // in the order of their changes; a signal once per change
};

}  // namespace tonerom::testing
