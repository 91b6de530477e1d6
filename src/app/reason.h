// The reason for an ending on standard error, in the form of the system's own tools:
// "tonerom: FILE: REASON".
#pragma once

#include <string_view>

#include "runtime/os.h"

namespace tonerom {

// Writes "tonerom: FILE: REASON\n" to standard error in one write; what it does not take is
// lost. Allocates nothing, so that an ending out of memory can still tell why.
void writeReasonLine(os::Env& env, std::string_view file, std::string_view reason);

}  // namespace tonerom
