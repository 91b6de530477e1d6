// The one narrow layer over the operating system. Every system call the product makes goes
// through an Env, so that each caller sees a value or the errno that refused it, EINTR is never
// a failure, and tests can swap in an Env that fails the calls they choose.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace tonerom::os {

template <class T>
struct [[nodiscard]] Result {
  T value{};
  int error = 0;  // errno, 0 when the call succeeded
  bool ok() const { return error == 0; }
};

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

using SignalHandler = void (*)(int);

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  virtual Result<int> openForReading(const char* path) = 0;
  // Creates a new empty file; fails with EEXIST rather than touching an existing one.
  virtual Result<int> createExclusive(const char* path) = 0;
  // Creates the file, or empties an existing one, for writing.
  virtual Result<int> createOrTruncate(const char* path) = 0;
  virtual Result<int> openTerminalForWriting() = 0;  // the controlling terminal, /dev/tty

  virtual Result<std::size_t> readAt(int fd, std::span<unsigned char> into,
                                     std::int64_t offset) = 0;
  virtual Result<std::size_t> read(int fd, std::span<unsigned char> into) = 0;
  // One write; the count may fall short of what was handed over.
  virtual Result<std::size_t> write(int fd, std::span<const unsigned char> bytes) = 0;
  virtual Result<int> close(int fd) = 0;

  virtual bool isCharacterDevice(int fd) = 0;
  virtual bool isTerminal(int fd) = 0;
  // True when the current directory has been removed (or cannot be reached any more).
  virtual bool currentDirectoryGone() = 0;

  virtual Result<termios> terminalAttributes(int fd) = 0;
  virtual Result<int> setTerminalAttributes(int fd, const termios& attributes) = 0;
  virtual void discardTerminalInput(int fd) = 0;
  virtual int terminalColumns(int fd) = 0;  // 0 when unknown
  // True when a byte can be read within the timeout (-1: no timeout).
  virtual bool waitReadable(int fd, int timeoutMs) = 0;
  virtual void sleepMilliseconds(int ms) = 0;

  // The disposition found for the signal, or the errno of the refusal.
  virtual Result<struct sigaction> setSignalHandler(int signal, SignalHandler handler) = 0;
  virtual Result<int> restoreSignalAction(int signal, const struct sigaction& action) = 0;
};

// The operating system itself.
Env& systemEnv();

// Hands every call to another Env; tests derive from it to change only the calls they fail.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}

  Result<int> openForReading(const char* path) override { return target_.openForReading(path); }
  Result<int> createExclusive(const char* path) override { return target_.createExclusive(path); }
  Result<int> createOrTruncate(const char* path) override { return target_.createOrTruncate(path); }
  Result<int> openTerminalForWriting() override { return target_.openTerminalForWriting(); }
  Result<std::size_t> readAt(int fd, std::span<unsigned char> into, std::int64_t offset) override {
    return target_.readAt(fd, into, offset);
  }
  Result<std::size_t> read(int fd, std::span<unsigned char> into) override {
    return target_.read(fd, into);
  }
  Result<std::size_t> write(int fd, std::span<const unsigned char> bytes) override {
    return target_.write(fd, bytes);
  }
  Result<int> close(int fd) override { return target_.close(fd); }
  bool isCharacterDevice(int fd) override { return target_.isCharacterDevice(fd); }
  bool isTerminal(int fd) override { return target_.isTerminal(fd); }
  bool currentDirectoryGone() override { return target_.currentDirectoryGone(); }
  Result<termios> terminalAttributes(int fd) override { return target_.terminalAttributes(fd); }
  Result<int> setTerminalAttributes(int fd, const termios& attributes) override {
    return target_.setTerminalAttributes(fd, attributes);
  }
  void discardTerminalInput(int fd) override { target_.discardTerminalInput(fd); }
  int terminalColumns(int fd) override { return target_.terminalColumns(fd); }
  bool waitReadable(int fd, int timeoutMs) override { return target_.waitReadable(fd, timeoutMs); }
  void sleepMilliseconds(int ms) override { target_.sleepMilliseconds(ms); }
  Result<struct sigaction> setSignalHandler(int signal, SignalHandler handler) override {
    return target_.setSignalHandler(signal, handler);
  }
  Result<int> restoreSignalAction(int signal, const struct sigaction& action) override {
    return target_.restoreSignalAction(signal, action);
  }

 private:
  Env& target_;
};

}  // namespace tonerom::os
