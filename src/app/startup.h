// Start-up: the console flags, the terminal settings to give back, and the break key kept from
// stopping the run.
#pragma once

#include "runtime/session.h"

namespace tonerom {

// The step of start-up that failed, or Done.
enum class StartUp { Done, StandardDescriptors, Terminal, Signals };

[[nodiscard]] StartUp startUp(Session& session);

// CR LF, "Error during run-time initialization", CR LF; returns the exit status.
int startUpReport(Session& session);

// CR LF, "Out of memory", CR LF: no memory for the tool to start with. Returns the exit status.
int outOfMemoryReport(os::Env& env);

}  // namespace tonerom
