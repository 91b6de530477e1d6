// The line on standard error that tells which file failed and why, in the form Linux tools use:
// "tonerom: working.wav: Is a directory". Standard output keeps the report itself, unchanged.
#pragma once

#include <string_view>

#include "runtime/os.h"
#include "runtime/status.h"

namespace tonerom {

// "tonerom: FILE: REASON\n" on descriptor 2, in one write; what it does not take is lost.
// Allocates nothing, so that an ending out of memory can still tell why.
void writeReasonLine(os::Env& env, std::string_view file, std::string_view reason);

// Whether such lines add anything: not when standard error is the same file as standard output
// (a transcript collecting both must stay as it was), nor when both are terminals (one screen,
// whatever their device names).
bool reasonLinesWanted(os::Env& env);

// What the line says of a failure: its own reason, the errno's text, or the report's text.
std::string_view failureReason(const Failure& failure);

// The line for a failure, when lines are wanted.
void tellFailureReason(os::Env& env, const Failure& failure);

// "tonerom: working.wav did not exist; created it empty: every kept position reads as 0", when
// lines are wanted.
void tellInputCreated(os::Env& env);

}  // namespace tonerom
