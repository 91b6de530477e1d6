// --prepare: working.wav from any sound file, as a run reads it best, through the tool's sound
// module. The old file is replaced in one step or not at all.
#pragma once

#include "app/options.h"
#include "runtime/os.h"

namespace tonerom {

// The exit status: 0, or 1 after a line on standard error that names the file and the reason.
int prepareInput(os::Env& env, const CommandLine& line);

}  // namespace tonerom
