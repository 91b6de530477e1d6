// The surroundings of an in-process run: standard input from a script, standard output and
// standard error collected, no terminal, and signal settings recorded rather than given to the
// process that runs the tests. Everything else is the real system; a FaultEnv over it fails
// what a test chooses and resolves the file names in a directory of the test's.
#pragma once

#include <signal.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/os.h"
#include "support/fault_env.h"

namespace tonerom::testing {

// A standard stream of a test's as a pipe is: no place to read at, nothing to sync, truncate or
// change, no width. What it reads, writes and is, each derived one says.
class PipeFile : public os::FileIo {
 public:
  os::Result<std::size_t> readAt(std::span<unsigned char> /*into*/,
                                 std::int64_t /*offset*/) override {
    return {0, ESPIPE};
  }
  os::Result<int> sync() override { return {0, EINVAL}; }
  os::Result<int> syncFileSystem() override { return {0, EINVAL}; }
  os::Result<int> truncate(std::int64_t /*length*/) override { return {0, EINVAL}; }
  os::Result<int> setPermissions(unsigned /*permissions*/) override { return {0, EINVAL}; }
  os::Result<int> setOwner(std::uint32_t /*owner*/, std::uint32_t /*group*/) override {
    return {0, EINVAL};
  }
  int terminalColumns() override { return 0; }
  os::Result<int> close() override { return {0}; }  // never released
};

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
  os::FileIo& standard(os::Standard which) override;
  bool isTerminal(os::Standard file) override;
  bool waitReadable(os::Standard file, int timeoutMs) override;
  os::Wait waitForInput(os::Standard file, int timeoutMs, const sigset_t* signalMask) override;
  std::string characterSet() override { return "ANSI_X3.4-1968"; }
  os::Result<sigset_t> holdSignals(std::span<const int> signals) override;
  // Nothing was held: the process that runs the tests keeps its own mask.
  os::Result<int> setSignalMask(const sigset_t& /*mask*/) override { return {0}; }
  os::Result<struct sigaction> setSignalHandler(int signal, os::SignalHandler handler) override;
  os::Result<int> restoreSignalAction(int signal, const struct sigaction& action) override;
  void sleepMilliseconds(int /*ms*/) override {}

 private:
  // One of the standard three as a pipe: standard input reads the script, standard output and
  // standard error collect what is written.
  class Stream final : public PipeFile {
   public:
    Stream(ScriptedConsole& console, os::Standard which) : console_(console), which_(which) {}
    os::Result<std::size_t> read(std::span<unsigned char> into) override;
    os::Result<std::size_t> write(std::span<const unsigned char> bytes) override;
    // Three pipes of their own, as a shell gives them.
    os::Result<os::FileStatus> status() override {
      const auto pipe = static_cast<std::uint64_t>(which_) + 1;
      return {os::FileStatus{os::FileStatus::Kind::Fifo, 1, 0, pipe, 0}};
    }
    bool isCharacterDevice() override { return false; }
    int number() const override { return static_cast<int>(which_); }

   private:
    ScriptedConsole& console_;
    os::Standard which_;
  };

  std::string input_;
  std::size_t read_ = 0;
  std::string transcript_;
  std::string errors_;
  Stream streams_[3] = {Stream(*this, os::kStandardInput), Stream(*this, os::kStandardOutput),
                        Stream(*this, os::kStandardError)};
  std::vector<int> changed_;  // in the order of their changes; a signal once per change
};

}  // namespace tonerom::testing
