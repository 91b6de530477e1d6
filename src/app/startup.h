// Start-up: the console flags, the terminal settings to give back, and the break key kept from
// stopping the run.
#pragma once

#include "runtime/session.h"

namespace tonerom {

// The step of start-up that failed, or Done.
enum class StartUp { Done, StandardDescriptors, Terminal, Signals };

// The step, and the errno that failed it where one did.
struct StartUpOutcome {
  StartUp step = StartUp::Done;
  int error = 0;
  bool done() const { return step == StartUp::Done; }
};

// `standardDescriptors`: how making descriptors 0 to 2 open went, which the tool does first for
// every command, before anything opens a file.
[[nodiscard]] StartUpOutcome startUp(Session& session, const os::Result<int>& standardDescriptors);

// CR LF, "Error during run-time initialization", CR LF on standard output, and the failed step
// with its reason on standard error; returns the exit status.
int startUpReport(Session& session, const StartUpOutcome& failed);

// CR LF, "Out of memory", CR LF: no memory for the tool to start with. Returns the exit status.
int outOfMemoryReport(os::Env& env);

}  // namespace tonerom
