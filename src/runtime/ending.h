// The endings of a run. Every one of them closes the files still open, gives the key prompt
// after a failure or a break when the operator sits at the console, puts back what start-up
// found, and ends the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/call_site.h"
#include "runtime/errors.h"

namespace tonerom {

struct FileFailure {
  RuntimeError number;
  CallSite site;
};

// A file that the ending must close through its own close operation while it is open.
class OpenFile {
 public:
  // Writes out what is buffered and releases the file; the file is given up even on failure.
  virtual std::optional<FileFailure> closeAtEnding() = 0;

 protected:
  ~OpenFile() = default;
};

void registerOpenFile(OpenFile& file);
void unregisterOpenFile(OpenFile& file);

// The report's exact bytes: CR LF, "<text> in module TONEROM  at address XXXX:XXXX", CR LF.
std::string fatalErrorReport(std::uint8_t number, CallSite callSite);

[[noreturn]] void reportFatalError(RuntimeError number, CallSite callSite);
[[noreturn]] void endRun();
[[noreturn]] void endRunOnBreak();

// Exit statuses: a script can tell the endings apart.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBreak = 130;

}  // namespace tonerom
