// `tonerom --info`: looks at "working.wav" without changing anything and tells what a run would
// make of it.
#pragma once

#include "runtime/os.h"

namespace tonerom {

// Writes the report to standard output; returns the exit status. A missing, unreadable or
// irregular input is told on standard error.
int showInfo(os::Env& env);

}  // namespace tonerom
