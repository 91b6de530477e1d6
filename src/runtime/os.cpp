#include "runtime/os.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

Result<std::size_t> countOf(ssize_t n) {
  if (n < 0) return failed<std::size_t>();
  return {static_cast<std::size_t>(n)};
}

class SystemEnv final : public Env {
 public:
  Result<int> openForReading(const char* path) override {
    auto opened = openWith(path, O_RDONLY);
    if (!opened.ok()) return opened;
    // Linux opens a directory for reading; as a file to read bytes from, it is refused.
    struct stat status {};
    if (::fstat(opened.value, &status) == 0 && S_ISDIR(status.st_mode)) {
      ::close(opened.value);
      return {-1, EISDIR};
    }
    return opened;
  }

  Result<int> createExclusive(const char* path) override {
    return openWith(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  }

  Result<int> createOrTruncate(const char* path) override {
    return openWith(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  }

  Result<int> openTerminalForWriting() override {
    return openWith("/dev/tty", O_WRONLY | O_NOCTTY);
  }

  Result<std::size_t> readAt(int fd, std::span<unsigned char> into, std::int64_t offset) override {
    return countOf(retryInterrupted([&] { return ::pread(fd, into.data(), into.size(), offset); }));
  }

  Result<std::size_t> read(int fd, std::span<unsigned char> into) override {
    return countOf(retryInterrupted([&] { return ::read(fd, into.data(), into.size()); }));
  }

  Result<std::size_t> write(int fd, std::span<const unsigned char> bytes) override {
    return countOf(retryInterrupted([&] { return ::write(fd, bytes.data(), bytes.size()); }));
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
