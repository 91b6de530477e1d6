// The line on standard error that tells which file failed and why, in the form Linux tools use:
// "tonerom: working.wav: Is a directory". Standard output keeps the report itself, unchanged.
// During a run whose standard error shares the transcript's place, the lines are held and come
// after its last line (runtime/held_lines.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/os.h"
#include "runtime/status.h"

namespace tonerom {

// "tonerom: FILE: REASON\n" on descriptor 2, the file's name shown safely; what it does not take
// is lost. Allocates nothing, so that an ending out of memory can still tell why.
// `consequence`, when given, follows the reason after "; "; `need` comes before it, in
// parentheses: "tonerom: FILE: REASON (NEED); CONSEQUENCE\n".
void writeReasonLine(os::Env& env, std::string_view file, std::string_view reason,
                     std::string_view consequence = {}, std::string_view need = {});

// "tonerom: .: Permission denied (working.wav is created in it)": a name the kernel refused for
// its directory, told as the directory's failure. `consequence` as for writeReasonLine.
void tellDirectoryRefusal(os::Env& env, std::string_view directory, std::string_view reason,
                          std::string_view file, bool created, std::string_view consequence = {});

// What the line says of a failure: its own reason, the errno's text, or the report's text.
std::string_view failureReason(const Failure& failure);

// The line for a failure.
void tellFailureReason(os::Env& env, const Failure& failure);

// "tonerom: working.wav: a 16-bit stereo WAV file; its bytes are converted as they are ...", for
// an input whose first bytes show a sound file that is not 8-bit unsigned mono.
void tellInputKind(os::Env& env, std::span<const unsigned char> head);

// "tonerom: working.wav did not exist; created it empty: every kept position reads as 0".
void tellInputCreated(os::Env& env);

}  // namespace tonerom
