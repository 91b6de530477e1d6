// Console text goes to standard output one character at a time, with no buffer of our own, so
// that every character has left the process before it can end and redirection sees it all.
#pragma once

#include <string_view>

#include "runtime/call_site.h"

namespace tonerom {

inline constexpr std::string_view kLineEnd = "\r\n";

// For the texts of reports and endings: what standard output does not take is lost.
void writeReportText(std::string_view text);

// For the texts of the run (prompts, answers, progress lines): lost like report text, except a
// failure of the device itself, which ends the run.
void writeConsoleText(std::string_view text, CallSite caller = CallSite::here());

// The same rule for any other write to standard output that refused with `error`.
void endRunIfOutputDeviceFailed(int error, CallSite caller);

}  // namespace tonerom
