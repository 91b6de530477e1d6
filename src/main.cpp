// tonerom: turns the bytes of "working.wav" into sixteen assembler data listings.
#include <cstdlib>
#include <new>

#include "app/options.h"
#include "app/startup.h"
#include "app/tool.h"
#include "module_directory.h"
#include "runtime/os.h"
#include "runtime/working_storage.h"

int main(int argc, char* argv[]) {
  // The process's own, left to its exit: destroyed at the end of main, it would be the first
  // object of its type checked by the sanitized build, at a point where a run may have no
  // descriptor to spare for that check.
  static tonerom::os::SystemEnv env;
  if (!tonerom::setUpWorkingStorage()) return tonerom::outOfMemoryReport(env);
  // A run catches its own; this is memory that ran out before one could start.
  try {
    tonerom::Surroundings surroundings;
    if (const char* term = std::getenv("TERM")) surroundings.term = term;
    if (const char* noColor = std::getenv("NO_COLOR")) surroundings.noColor = noColor;
    surroundings.modules = {tonerom::kModuleDirectory, tonerom::kInstalledModuleDirectory};
    return tonerom::runTool(env, tonerom::parseCommandLine(argc, argv), surroundings);
  } catch (const std::bad_alloc&) {
    return tonerom::outOfMemoryReport(env);
  }
}
