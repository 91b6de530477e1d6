// The endings of a run. Every one of them closes the files the run still has open, gives the
// key prompt after a failure or a break when the operator sits at the console, puts back what
// start-up found, and returns the exit status for the tool to end with.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/call_sites.h"
#include "runtime/session.h"
#include "runtime/status.h"

namespace tonerom {

// The report's exact bytes: CR LF, "<text> in module TONEROM  at address XXXX:XXXX", CR LF.
std::string fatalErrorReport(std::uint8_t number, Site site);

// How the ending closes a file the run still has open: through the file's own close
// operation, which writes out what is buffered and releases the file even on failure.
using CloseAtEnding = std::function<Status()>;
// The files the run owns, in the order the ending closes them.
using OpenFiles = std::span<const CloseAtEnding>;

int endRun(Session& session, OpenFiles files);
int reportFatalError(Session& session, const Failure& failure, OpenFiles files);
int endRunOnBreak(Session& session, OpenFiles files);

// The ending that `how` the run's work stopped calls for.
int endRunAfter(Session& session, const Status& how, OpenFiles files);

// A run refused before its first prompt without a word on standard output, which may go to the
// input itself: the files closed without a report, what start-up changed put back, and, when
// the refusal may tell, "tonerom: working.wav: REASON" on standard error. Returns the exit
// status.
int endRunRefused(Session& session, OpenFiles files, const Refusal& refusal);

}  // namespace tonerom
