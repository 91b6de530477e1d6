// The whole tool, callable in-process: the command line answered, or a run from start-up to
// its ending, through the Env it is given.
#pragma once

#include <string>

#include "app/options.h"
#include "preparation/module_place.h"
#include "runtime/os.h"

namespace tonerom {

// What the environment tells the tool, read once at the start of the process.
struct Surroundings {
  std::string term;       // TERM, empty when unset
  std::string noColor{};  // NO_COLOR: set to anything, no colour
  // Where --prepare's sound module lies; by default beside the tool.
  ModulePlace modules{};
};

// Returns the exit status.
int runTool(os::Env& env, const CommandLine& line, const Surroundings& surroundings);

}  // namespace tonerom
