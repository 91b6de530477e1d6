// Text for standard output. Console text goes there one character at a time, with no buffer of
// our own, so that every character has left the process before it can end and redirection sees
// it all.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "runtime/call_sites.h"
#include "runtime/os.h"
#include "runtime/shown_name.h"
#include "runtime/status.h"

namespace tonerom {

inline constexpr std::string_view kLineEnd = "\r\n";

// What a refusal of the text means.
enum class OutputRule {
  // Reports and endings, one character at a time: what standard output does not take is lost.
  Lost,
  // The run's own text (prompts, answers, progress lines), one character at a time: lost like
  // report text, except when the device itself fails, which ends the run.
  FailOnDevice,
  // A whole answer to an option, in as few writes as it takes: any refusal fails it.
  FailOnAny,
};

// The one writer to standard output: the refusal that counts under `rule`, if any, with the
// count of bytes taken.
os::Result<std::size_t> writeStandardOutput(os::Env& env, std::string_view text, OutputRule rule);

// Report and ending text, which never fails.
void writeReportText(os::Env& env, std::string_view text);
// The run's own text: a failure numbered for `site` when the device fails.
Status writeConsoleText(os::Env& env, std::string_view text, Site site);

// The FailOnDevice rule for any other write to standard output that was refused with `error`.
Status standardOutputStatus(os::Env& env, int error, Site site);

// Writes all of `text` to `file`; false when it did not take it. For standard error.
bool writeAll(os::FileIo& file, std::string_view text);

// "tonerom: ", the parts and a line end on standard error, as the system's tools write their
// complaints; what it does not take is lost. Composed in place, so that an ending out of memory
// can still tell why.
void writeErrorLine(os::Env& env, std::initializer_list<LinePart> parts);

}  // namespace tonerom
