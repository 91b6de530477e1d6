// `tonerom --info`: looks at "working.wav" without changing anything and tells what a run would
// make of it.
#pragma once

#include "runtime/blocks.h"
#include "runtime/os.h"

namespace tonerom {

// Writes the report to standard output, in colour when that is a terminal and `colorTerminal`
// (TERM names one that understands colour). False when the report could not be given: a
// missing, unreadable or irregular input, or a standard output that does not take it, is then
// told on standard error.
// `set`: the run's, whose positions and listings the report covers.
[[nodiscard]] bool showInfo(os::Env& env, bool colorTerminal, ChipSet set = {});

}  // namespace tonerom
