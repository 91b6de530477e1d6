// Console text goes to standard output one character at a time, with no buffer of our own, so
// that every character has left the process before it can end and redirection sees it all.
#pragma once

#include <string_view>

#include "runtime/call_sites.h"
#include "runtime/os.h"
#include "runtime/status.h"

namespace tonerom {

inline constexpr std::string_view kLineEnd = "\r\n";

// For the texts of reports and endings: what standard output does not take is lost.
void writeReportText(os::Env& env, std::string_view text);

// For the texts of the run (prompts, answers, progress lines): lost like report text, except
// when the device itself fails, which ends the run.
Status writeConsoleText(os::Env& env, std::string_view text, CallSite caller = CallSite::here());

// The same rule for any other write to standard output that was refused with `error`.
Status standardOutputStatus(os::Env& env, int error, CallSite caller);

}  // namespace tonerom
