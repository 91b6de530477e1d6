// --prepare: working.wav from any sound file, as a run reads it best, through the tool's sound
// module. The old file is replaced in one step or not at all.
#pragma once

#include <string_view>

#include "app/options.h"
#include "runtime/os.h"

namespace tonerom {

// The exit status: 0, or 1 after a line on standard error that names the file and the reason.
// The sound module is looked for in `moduleDirectory` relative to the tool's directory, or
// beside the tool when it is empty.
int prepareInput(os::Env& env, const CommandLine& line, std::string_view moduleDirectory = {});

}  // namespace tonerom
