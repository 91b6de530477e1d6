// What a run learns about its surroundings at start-up and the settings it must give back: held
// by the run from its start-up to its ending.
#pragma once

#include <string>
#include <string_view>

#include "runtime/os.h"
#include "runtime/signals.h"
#include "runtime/terminal.h"

namespace tonerom {

struct Session {
  // `term`: TERM as the environment gave it, empty when unset.
  Session(os::Env& system, std::string_view term) : env(system), term(term), terminal(system) {}

  os::Env& env;
  const std::string term;
  Terminal terminal;
  SignalSettings signals;
};

}  // namespace tonerom
