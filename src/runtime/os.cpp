#include "runtime/os.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace tonerom::os {
namespace {

template <class T>
Result<T> failed() {
  return Result<T>{T{}, errno};
}

template <class Call>
auto retryInterrupted(Call call) {
  for (;;) {
    auto value = call();
    if (value != -1 || errno != EINTR) return value;
  }
}

Result<int> openWith(const char* path, int flags, mode_t mode = 0) {
  int fd = retryInterrupted([&] { return ::open(path, flags | O_CLOEXEC, mode); });
  if (fd < 0) return failed<int>();
  return {fd};
}

// Descriptors inherited from the caller may have been left non-blocking (it happens with
// terminals): wait for them as a blocking descriptor would, instead of failing.
bool waitedForInherited(int fd, short events) {
  if (errno != EAGAIN || fd > kStandardError) return false;
  pollfd watched{fd, events, 0};
  return retryInterrupted([&] { return ::poll(&watched, 1, -1); }) >= 0;
}

FileStatus::Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileStatus::Kind::Regular;
  if (S_ISDIR(mode)) return FileStatus::Kind::Directory;
  if (S_ISFIFO(mode)) return FileStatus::Kind::Fifo;
  if (S_ISCHR(mode)) return FileStatus::Kind::CharacterDevice;
  return FileStatus::Kind::Other;
}

Result<std::size_t> countOf(ssize_t n) {
  if (n < 0) return failed<std::size_t>();
  return {static_cast<std::size_t>(n)};
}

class SystemEnv final : public Env {
 public:
  Result<int> keepStandardDescriptorsOpen() override {
    // One call tells which of the three are closed: poll marks them POLLNVAL.
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (retryInterrupted([&] { return ::poll(standard, 3, 0); }) < 0) return failed<int>();
    for (const pollfd& slot : standard) {
      if ((slot.revents & POLLNVAL) == 0) continue;
      // The lowest free descriptor is the closed one: open lands right on it.
      auto opened = openWith("/dev/null", O_RDWR);
      if (!opened.ok()) return opened;
      if (opened.value != slot.fd) {
        ::dup2(opened.value, slot.fd);
        ::close(opened.value);
      }
    }
    return {0};
  }

  Result<int> openForReading(const char* path) override {
    return openWith(path, O_RDONLY | O_NONBLOCK);
  }

  Result<int> createExclusive(const char* path) override {
    return openWith(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  }

  Result<int> openForWriting(const char* path) override {
    return openWith(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
  }

  Result<FileStatus> fileStatus(int fd) override {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return failed<FileStatus>();
    return {FileStatus{kindOf(status.st_mode), status.st_nlink, status.st_dev, status.st_ino,
                       status.st_size}};
  }

  Result<int> truncate(int fd) override {
    if (retryInterrupted([&] { return ::ftruncate(fd, 0); }) != 0) return failed<int>();
    return {0};
  }

  Result<int> unlink(const char* path) override {
    if (::unlink(path) != 0) return failed<int>();
    return {0};
  }

  Result<int> lockExclusive(int fd) override {
    if (retryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
      return failed<int>();
    }
    return {0};
  }

  Result<int> openTerminalForWriting() override {
    return openWith("/dev/tty", O_WRONLY | O_NOCTTY);
  }

  Result<std::size_t> readAt(int fd, std::span<unsigned char> into, std::int64_t offset) override {
    return countOf(retryInterrupted([&] { return ::pread(fd, into.data(), into.size(), offset); }));
  }

  Result<std::size_t> read(int fd, std::span<unsigned char> into) override {
    for (;;) {
      const ssize_t n = retryInterrupted([&] { return ::read(fd, into.data(), into.size()); });
      if (n >= 0 || !waitedForInherited(fd, POLLIN)) return countOf(n);
    }
  }

  Result<std::size_t> write(int fd, std::span<const unsigned char> bytes) override {
    for (;;) {
      const ssize_t n = retryInterrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
      if (n >= 0 || !waitedForInherited(fd, POLLOUT)) return countOf(n);
    }
  }

  Result<int> close(int fd) override {
    // Linux releases the descriptor even when close reports EINTR: never retry.
    if (::close(fd) != 0 && errno != EINTR) return failed<int>();
    return {0};
  }

  bool isCharacterDevice(int fd) override {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
  }

  bool isTerminal(int fd) override { return ::isatty(fd) == 1; }

  bool currentDirectoryGone() override {
    char path[PATH_MAX];
    return ::getcwd(path, sizeof path) == nullptr && errno == ENOENT;
  }

  Result<termios> terminalAttributes(int fd) override {
    termios attributes{};
    if (retryInterrupted([&] { return ::tcgetattr(fd, &attributes); }) != 0) {
      return failed<termios>();
    }
    return {attributes};
  }

  Result<int> setTerminalAttributes(int fd, const termios& attributes) override {
    // TCSADRAIN: keys typed ahead are answers too, and must survive a change of mode.
    if (retryInterrupted([&] { return ::tcsetattr(fd, TCSADRAIN, &attributes); }) != 0) {
      return failed<int>();
    }
    return {0};
  }

  void discardTerminalInput(int fd) override { ::tcflush(fd, TCIFLUSH); }

  int terminalColumns(int fd) override {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
  }

  bool waitReadable(int fd, int timeoutMs) override {
    pollfd watched{fd, POLLIN, 0};
    return retryInterrupted([&] { return ::poll(&watched, 1, timeoutMs); }) > 0;
  }

  Result<int> holdSignals(std::span<const int> signals) override {
    sigset_t held{};
    (void)sigemptyset(&held);
    for (int signal : signals) (void)sigaddset(&held, signal);
    sigset_t before{};
    if (::sigprocmask(SIG_BLOCK, &held, &before) != 0) return failed<int>();
    waitMask_ = before;
    holding_ = true;
    return {0};
  }

  Wait waitForInput(int fd, int timeoutMs) override {
    pollfd watched{fd, POLLIN, 0};
    if (!holding_) {
      return retryInterrupted([&] { return ::poll(&watched, 1, timeoutMs); }) == 0 ? Wait::TimedOut
                                                                                   : Wait::Ready;
    }
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    // The held signals come through only in here, atomically with the start of the wait.
    const int ready = ::ppoll(&watched, 1, timeoutMs < 0 ? nullptr : &limit, &waitMask_);
    if (ready < 0 && errno == EINTR) return Wait::Woken;
    if (ready == 0) return Wait::TimedOut;
    return Wait::Ready;  // also when ppoll fails: the read will tell why
  }

  std::size_t bytesWaiting(int fd) override {
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<std::size_t>(count);
  }

  bool inForeground(int fd) override {
    const pid_t owner = ::tcgetpgrp(fd);
    return owner >= 0 && owner == ::getpgrp();
  }

 private:
  bool holding_ = false;
  sigset_t waitMask_{};

  void sleepMilliseconds(int ms) override {
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  Result<struct sigaction> setSignalHandler(int signal, SignalHandler handler) override {
    struct sigaction wanted {};
    wanted.sa_handler = handler;
    sigemptyset(&wanted.sa_mask);
    struct sigaction found {};
    if (::sigaction(signal, &wanted, &found) != 0) return failed<struct sigaction>();
    return {found};
  }

  Result<int> restoreSignalAction(int signal, const struct sigaction& action) override {
    if (::sigaction(signal, &action, nullptr) != 0) return failed<int>();
    return {0};
  }
};

}  // namespace

Env& systemEnv() {
  static SystemEnv env;
  return env;
}

}  // namespace tonerom::os
