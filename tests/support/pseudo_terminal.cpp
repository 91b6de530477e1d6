/*
 * Starts the tool in a child process whose controlling terminal is the slave side of a new
 * pseudo-terminal, while the test holds the master side. Keys are written to the master, and what
 * is read from it is appended to screen_, which the waiting methods search. The screen advances
 * only while one of those methods runs, since no thread reads in the background. running()
 * collects the child's end once and keeps it in exit_, which wait() returns and the destructor
 * relies on. The free functions compare terminal settings and look up in /proc which system call a
 * process is in.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace tonerom::testing {

PseudoTerminal::PseudoTerminal(const std::filesystem::path& directory,
                               const TerminalOptions& options) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string slaveName = ::ptsname(master_);
  // The parent keeps this side open too: settings() reads through it even after the tool has
  // ended, and the master reports no hangup when the child's copies close. O_NOCTTY keeps it from
  // becoming the test's own controlling terminal.
  slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("cannot open the terminal's slave side");
  termios settings{};
  ::tcgetattr(slave_, &settings);
  if (!options.outputProcessing) settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::tcsetattr(slave_, TCSANOW, &settings);
  // Mode and size are set before the fork, so the tool finds them in place at its first look.
  winsize size{options.rows, options.columns, 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &size);

  // Made ready before the fork: the child only puts the settings in place and starts the tool.
  std::vector<std::string> words = options.prefix;
  words.push_back(toneromBinary());
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv = argumentVector(words);
  // The cursor shapes and the editing depend on TERM: a test runs with the same one wherever
  // it is started, unless it names its own.
  std::vector<std::string> environment;
  const bool namesTerm = std::any_of(options.environment.begin(), options.environment.end(),
                                     [](const std::string& s) { return s.starts_with("TERM="); });
  if (!namesTerm) environment.push_back("TERM=xterm");
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());

  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    ::setsid();
    // After setsid the child leads a session that has no controlling terminal. This terminal
    // becomes it, so that an interrupt key typed on the master can raise SIGINT in the tool.
    int terminal = ::open(slaveName.c_str(), O_RDWR);
    if (terminal < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::ioctl(terminal, TIOCSCTTY, 0);
    // Opened after the chdir, so a relative file name is resolved in `directory`.
    int in = options.inputFile ? ::open(options.inputFile->c_str(), O_RDONLY) : terminal;
    int out = options.outputFile
                  ? ::open(options.outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                  : terminal;
    if (in < 0 || out < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(terminal, 2);
    // Nothing but the standard descriptors reaches the tool: tests count its free handles.
    ::close_range(3, ~0u, 0);
    // putenv keeps the pointer instead of copying the text, so the strings must live until exec;
    // `environment` does.
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    if (options.inChild) options.inChild();
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
}

PseudoTerminal::~PseudoTerminal() {
  // running() has just reaped a child that ended, so the kill goes only to one not yet waited for,
  // whose process number cannot have been reused.
  if (running()) {
    ::kill(child_, SIGKILL);
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  ::close(master_);
  ::close(slave_);
}

void PseudoTerminal::type(std::string_view keys) {
  while (!keys.empty()) {
    // The terminal may accept only part of the keys; the rest goes in the next round.
    ssize_t n = ::write(master_, keys.data(), keys.size());
    if (n <= 0) throw std::runtime_error("cannot type on the terminal");
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PseudoTerminal::readAvailable(int timeoutMs) {
  pollfd watched{master_, POLLIN, 0};
  // A timeout and an interrupted poll both return without new bytes; the callers loop against
  // their own deadlines.
  if (::poll(&watched, 1, timeoutMs) <= 0) return;
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) screen_.append(buffer, static_cast<std::size_t>(n));
}

bool PseudoTerminal::waitFor(std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil(
      [text](const std::string& screen) { return screen.find(text) != std::string::npos; },
      timeout);
}

bool PseudoTerminal::waitUntil(const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The screen is tested before the clock, so text that is already there succeeds even with a zero
  // timeout, and bytes from the last read still count.
  while (!done(screen_)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    readAvailable(20);
  }
  return true;
}

void PseudoTerminal::settle(std::chrono::milliseconds quiet) {
  const auto until = std::chrono::steady_clock::now() + quiet;
  while (std::chrono::steady_clock::now() < until) readAvailable(10);
}

bool PseudoTerminal::running() {
  // A child can be reaped only once. Without this check a second waitpid would fail, not return
  // child_, and the ended process would seem to run on.
  if (exit_) return false;
  int status = 0;
  if (::waitpid(child_, &status, WNOHANG) == child_) {
    exit_ = exitFromWaitStatus(status);
    return false;
  }
  return true;
}

std::optional<Exit> PseudoTerminal::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    // Reading goes on while waiting, because a tool blocked on a full terminal buffer would never
    // end.
    readAvailable(5);
  }
  readRest();
  return exit_;
}

// What the tool wrote last can still be on its way to the master side, where poll does not see
// it yet; a read that may not wait first takes in whatever is on the way.
void PseudoTerminal::readRest() {
  const int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      screen_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // An empty terminal ends the loop through EAGAIN; only an interrupted read is repeated.
      break;
    }
  }
  ::fcntl(master_, F_SETFL, flags);
}

termios PseudoTerminal::settings() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

bool sameSettings(const termios& a, const termios& b) {
  // Compared field by field, since a memcmp of the whole structure would also take in padding
  // bytes.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

bool waitUntilReading(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Opened anew in each round to get the state of that moment. The first word is a decimal call
    // number: on x86-64 a blocked read shows as 0.
    std::ifstream in(path);
    std::string call;  // the call's number, or "running"
    if (!(in >> call)) {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(700));  // not to be read here: outlast the pause instead
      return true;
    }
    // A wait for keys is a read, or a poll of the keyboard and the signal wake-up.
    if (call == std::to_string(SYS_read) || call == std::to_string(SYS_ppoll)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool sleeping(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string call;
  // Which of the two calls a sleep ends up in depends on the C library, so either counts. An
  // unreadable file fails the extraction and gives false.
  return (in >> call) &&
         (call == std::to_string(SYS_nanosleep) || call == std::to_string(SYS_clock_nanosleep));
}

termios initialTerminalSettings() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ::grantpt(master);
  ::unlockpt(master);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  termios settings{};
  ::tcgetattr(slave, &settings);
  // The constructor's default change, made here in the returned copy alone, so the result stands
  // for a terminal with outputProcessing off.
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ::close(slave);
  ::close(master);
  return settings;
}

}  // namespace tonerom::testing
