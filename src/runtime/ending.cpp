/*
 * Ends the process along one path, whether the run finished, failed or was broken off. Files
 * register while they are open; the ending closes those still registered, last slot first, reports
 * a close that fails, may wait for a key, puts the start-up state back and exits with the status
 * of the cause.
 */
#include "runtime/ending.h"

#include <array>

#include "runtime/key_prompt.h"
#include "runtime/os.h"
#include "runtime/standard_output.h"
#include "runtime/startup.h"

namespace tonerom {
namespace {

enum class Cause { Normal, Failure, Break };

// The input and the one listing being written: never more than two files at a time.
std::array<OpenFile*, 2> openFiles{};

// The blank at the end counts: with the one before "at" it makes the double blank in the report.
constexpr std::string_view kModuleName = "TONEROM ";

void writeReport(std::uint8_t number, CallSite callSite) {
  writeReportText(fatalErrorReport(number, callSite));
}

[[noreturn]] void commonEnding(Cause cause) {
  runScreenCleanup();
  // The listing is registered after the input: close it first, as it holds unwritten data.
  for (auto slot = openFiles.rbegin(); slot != openFiles.rend(); ++slot) {
    OpenFile* file = *slot;
    if (file == nullptr) continue;
    *slot = nullptr;
    // The slot is already empty here, so nothing reached from this close finds the file
    // registered.
    if (auto failure = file->closeAtEnding()) {
      writeReport(static_cast<std::uint8_t>(failure->number), failure->site);
      // A break with a failed close exits with 1 instead of 130, and a normal end with one now
      // qualifies for the key prompt.
      cause = Cause::Failure;
    }
  }
  // Comes before the start-up state is put back, because the prompt switches the keyboard to raw
  // mode.
  if (cause != Cause::Normal && consoleFlags().bothAreConsole()) waitForKeyPrompt();
  restoreStartUpState();
  switch (cause) {
    case Cause::Normal:
      os::exitProcess(kExitNormal);
    case Cause::Failure:
      os::exitProcess(kExitFailure);
    case Cause::Break:
      os::exitProcess(kExitBreak);
  }
  os::exitProcess(kExitFailure);
}

}  // namespace

void registerOpenFile(OpenFile& file) {
  for (OpenFile*& slot : openFiles) {
    if (slot == nullptr) {
      slot = &file;
      return;
    }
  }
}

void unregisterOpenFile(OpenFile& file) {
  for (OpenFile*& slot : openFiles) {
    if (slot == &file) slot = nullptr;
  }
}

std::string fatalErrorReport(std::uint8_t number, CallSite callSite) {
  std::string report(kLineEnd);
  report += messageText(number);
  report += " in ";
  report += "module ";
  report += kModuleName;
  report += " at address ";
  report += callSite.text();
  report += kLineEnd;
  return report;
}

void reportFatalError(RuntimeError number, CallSite callSite) {
  runScreenCleanup();  // the report is read with the terminal's own cursor
  writeReport(static_cast<std::uint8_t>(number), callSite);
  commonEnding(Cause::Failure);
}

void endRun() {
  commonEnding(Cause::Normal);
}

void endRunOnBreak() {
  if (consoleFlags().inputIsConsole) os::discardTerminalInput(os::kStandardInput);
  writeReportText(kBreak);
  commonEnding(Cause::Break);
}

}  // namespace tonerom
