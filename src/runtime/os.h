// The one thin layer over the operating system. Every system call the product makes goes
// through here, so that each caller sees a value or the errno that refused it, and EINTR is
// never a failure.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace tonerom::os {

template <class T>
struct Result {
  T value{};
  int error = 0;  // errno, 0 when the call succeeded
  bool ok() const { return error == 0; }
};

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;

Result<int> openForReading(const char* path);
// Creates a new empty file; fails with EEXIST rather than touching an existing one.
Result<int> createExclusive(const char* path);
// Creates the file, or empties an existing one, for writing.
Result<int> createOrTruncate(const char* path);
Result<int> openTerminalForWriting();  // the controlling terminal, /dev/tty

Result<std::size_t> readAt(int fd, std::span<unsigned char> into, std::int64_t offset);
Result<std::size_t> read(int fd, std::span<unsigned char> into);
// One write; the count may fall short of what was handed over.
Result<std::size_t> write(int fd, std::span<const unsigned char> bytes);
Result<int> close(int fd);

bool isCharacterDevice(int fd);
bool isTerminal(int fd);
// True when the current directory has been removed (or cannot be reached any more).
bool currentDirectoryGone();

Result<termios> terminalAttributes(int fd);
Result<int> setTerminalAttributes(int fd, const termios& attributes);
void discardTerminalInput(int fd);
int terminalColumns(int fd);  // 0 when unknown
// True when a byte can be read within the timeout.
bool waitReadable(int fd, int timeoutMs);
void sleepMilliseconds(int ms);

using SignalHandler = void (*)(int);
// The disposition found for the signal, or the errno of the refusal.
Result<struct sigaction> setSignalHandler(int signal, SignalHandler handler);
Result<int> restoreSignalAction(int signal, const struct sigaction& action);

[[noreturn]] void exitProcess(int status);
[[noreturn]] void dieBySignal(int signal);

}  // namespace tonerom::os
