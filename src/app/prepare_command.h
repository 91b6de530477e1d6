// --prepare: working.wav from any sound file, as a run reads it best, through the tool's sound
// module. The old file is replaced in one step or not at all.
#pragma once

#include <cstdint>
#include <string_view>

#include "preparation/settings.h"
#include "runtime/os.h"

namespace tonerom {

// What a run after the preparation, in the same command, takes over from it.
struct PreparedInput {
  os::File directoryLock;     // held on into the run, when it was taken
  std::uint32_t samples = 0;  // of sound in working.wav, after its header
};

// The exit status: 0, or 1 after a line on standard error that names the file and the reason.
// The sound module is looked for in `moduleDirectory` relative to the tool's directory, or
// beside the tool when it is empty. With `then`, the lock is handed over to it rather than
// released.
int prepareInput(os::Env& env, const PrepareSettings& settings,
                 std::string_view moduleDirectory = {}, PreparedInput* then = nullptr);

}  // namespace tonerom
