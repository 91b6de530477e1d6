// Start-up: what the run learns about its console and the settings it must give back, held by
// the run and given back by the ending.
#pragma once

#include "runtime/os.h"
#include "runtime/signals.h"
#include "runtime/terminal.h"

namespace tonerom {

struct Session {
  explicit Session(os::Env& system) : env(system), terminal(system) {}

  os::Env& env;
  Terminal terminal;
  SignalSettings signals;
};

// Takes the console flags, saves the terminal settings and keeps the break key from stopping
// the run. False when a step failed: the run then ends with startUpReport.
[[nodiscard]] bool startUp(Session& session);

// CR LF, "Error during run-time initialization", CR LF; returns the exit status.
int startUpReport(Session& session);

}  // namespace tonerom
