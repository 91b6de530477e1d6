// The endings of a run. Every one of them closes the files the run still has open, gives the
// key prompt after a failure or a break when the operator sits at the console, puts back what
// start-up found, and returns the exit status for main to end the process with.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runtime/call_sites.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/status.h"

namespace tonerom {

// Exit statuses: a script can tell the endings apart.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBreak = 130;

// The report's exact bytes: CR LF, "<text> in module TONEROM  at address XXXX:XXXX", CR LF.
std::string fatalErrorReport(std::uint8_t number, CallSite callSite);

// The files the run owns, in the order the ending closes them.
using OpenFiles = std::span<const CloseAtEnding>;

int endRun(Session& session, OpenFiles files);
int reportFatalError(Session& session, const Failure& failure, OpenFiles files);
int endRunOnBreak(Session& session, OpenFiles files);

// The ending that `how` the run's work stopped calls for.
int endRunAfter(Session& session, const Status& how, OpenFiles files);

}  // namespace tonerom
