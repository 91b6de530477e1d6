// The one narrow layer over the operating system. Every system call the product makes goes
// through an Env, so that each caller sees a value or the errno that refused it, EINTR is never
// a failure, and tests can swap in an Env that fails the calls they choose.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <array>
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

// What fstat tells about an open file: enough to know what writing to it would reach.
struct FileStatus {
  enum class Kind { Regular, Directory, Fifo, CharacterDevice, Other };
  Kind kind = Kind::Other;
  std::uint64_t links = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;

  bool sameFileAs(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
};

enum class Wait { Ready, Woken, TimedOut };

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // Descriptors 0, 1 and 2 open, a closed one on /dev/null, before anything else opens a file.
  virtual Result<int> keepStandardDescriptorsOpen() = 0;

  // Read-only, and without waiting for a writer when the name is a FIFO.
  virtual Result<int> openForReading(const char* path) = 0;
  // Creates a new empty file; fails with EEXIST rather than touching an existing one or
  // following a link.
  virtual Result<int> createExclusive(const char* path) = 0;
  // Opens the file for writing, creating it when missing, neither emptying it nor following a
  // symbolic link (ELOOP).
  virtual Result<int> openForWriting(const char* path) = 0;
  virtual Result<int> openTerminalForWriting() = 0;  // the controlling terminal, /dev/tty
  virtual Result<FileStatus> fileStatus(int fd) = 0;
  virtual Result<int> truncate(int fd) = 0;  // to length 0
  virtual Result<int> unlink(const char* path) = 0;
  // An exclusive lock on the whole file, without waiting: EWOULDBLOCK when another holds one.
  virtual Result<int> lockExclusive(int fd) = 0;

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
  // Holds the signals back except while waitForInput waits, so that none of them can come
  // between a look at what they reported and the wait.
  virtual Result<int> holdSignals(std::span<const int> signals) = 0;
  // Until `fd` can be read, a held signal came (Woken), or the timeout (-1: none).
  virtual Wait waitForInput(int fd, int timeoutMs) = 0;
  virtual std::size_t bytesWaiting(int fd) = 0;  // typed ahead on a terminal
  // True when this process's group owns the terminal: changing its settings does not stop us.
  virtual bool inForeground(int fd) = 0;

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

  Result<int> keepStandardDescriptorsOpen() override {
    return target_.keepStandardDescriptorsOpen();
  }
  Result<int> openForReading(const char* path) override { return target_.openForReading(path); }
  Result<int> createExclusive(const char* path) override { return target_.createExclusive(path); }
  Result<int> openForWriting(const char* path) override { return target_.openForWriting(path); }
  Result<int> openTerminalForWriting() override { return target_.openTerminalForWriting(); }
  Result<FileStatus> fileStatus(int fd) override { return target_.fileStatus(fd); }
  Result<int> truncate(int fd) override { return target_.truncate(fd); }
  Result<int> unlink(const char* path) override { return target_.unlink(path); }
  Result<int> lockExclusive(int fd) override { return target_.lockExclusive(fd); }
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
  Result<int> holdSignals(std::span<const int> signals) override {
    return target_.holdSignals(signals);
  }
  Wait waitForInput(int fd, int timeoutMs) override { return target_.waitForInput(fd, timeoutMs); }
  std::size_t bytesWaiting(int fd) override { return target_.bytesWaiting(fd); }
  bool inForeground(int fd) override { return target_.inForeground(fd); }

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
