#include "runtime/startup.h"

#include <signal.h>

#include "runtime/errors.h"
#include "runtime/os.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

ConsoleFlags flags;
bool terminalSaved = false;
termios savedTerminal{};
volatile sig_atomic_t terminalChanged = 0;
bool breakSaved = false;
struct sigaction savedBreak {};
volatile sig_atomic_t cleanupInstalled = 0;
ScreenCleanup screenCleanup = nullptr;

[[noreturn]] void startUpReport() {
  writeReportText(kLineEnd);
  writeReportText(kStartUpFailure);
  writeReportText(kLineEnd);
  os::exitProcess(1);
}

// Only when changed: a run in the background must not be stopped for touching the terminal.
void restoreTerminalSettings() {
  if (terminalSaved && terminalChanged) {
    os::setTerminalAttributes(os::kStandardInput, savedTerminal);
    terminalChanged = 0;
  }
}

// A prompt may have the terminal in raw mode when the operator's session goes away.
void leaveOnSignal(int signal) {
  runScreenCleanup();
  restoreTerminalSettings();
  os::dieBySignal(signal);
}

void catchUnlessIgnored(int signal) {
  auto found = os::setSignalHandler(signal, leaveOnSignal);
  if (!found.ok()) startUpReport();
  if (found.value.sa_handler == SIG_IGN) {
    // nohup and friends asked for this signal to be ignored: keep it that way.
    if (!os::restoreSignalAction(signal, found.value).ok()) startUpReport();
  }
}

}  // namespace

void startUp() {
  flags.inputIsConsole = os::isTerminal(os::kStandardInput);
  flags.outputIsConsole = os::isTerminal(os::kStandardOutput);
  if (flags.inputIsConsole) {
    auto found = os::terminalAttributes(os::kStandardInput);
    if (!found.ok()) startUpReport();
    savedTerminal = found.value;
    terminalSaved = true;
  }
  auto found = os::setSignalHandler(SIGINT, SIG_IGN);
  if (!found.ok()) startUpReport();
  savedBreak = found.value;
  breakSaved = true;
  // Text that a closed pipe does not take is lost, not a reason to die.
  if (!os::setSignalHandler(SIGPIPE, SIG_IGN).ok()) startUpReport();
  catchUnlessIgnored(SIGTERM);
  catchUnlessIgnored(SIGHUP);
}

const ConsoleFlags& consoleFlags() {
  return flags;
}

const termios* startUpTerminalSettings() {
  return terminalSaved ? &savedTerminal : nullptr;
}

void enterRawKeyboardMode() {
  if (!terminalSaved) return;
  termios raw = savedTerminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminalChanged = 1;
  os::setTerminalAttributes(os::kStandardInput, raw);
}

void leaveRawKeyboardMode() {
  restoreTerminalSettings();
}

void restoreStartUpState() {
  restoreTerminalSettings();
  if (breakSaved) os::restoreSignalAction(SIGINT, savedBreak);
}

void setScreenCleanup(ScreenCleanup cleanup) {
  cleanupInstalled = 0;
  screenCleanup = cleanup;
  cleanupInstalled = cleanup != nullptr;
}

void runScreenCleanup() {
  if (!cleanupInstalled) return;
  cleanupInstalled = 0;
  screenCleanup();
}

}  // namespace tonerom
