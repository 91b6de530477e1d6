// tonerom: turns the bytes of "working.wav" into sixteen assembler data listings.
#include <cstdlib>

#include "app/options.h"
#include "app/tool.h"
#include "runtime/os.h"

int main(int argc, char* argv[]) {
  // The process's own, left to its exit: destroyed at the end of main, it would be the first
  // object of its type checked by the sanitized build, at a point where a run may have no
  // descriptor to spare for that check.
  static tonerom::os::SystemEnv env;
  tonerom::Surroundings surroundings;
  if (const char* term = std::getenv("TERM")) surroundings.term = term;
  if (const char* noColor = std::getenv("NO_COLOR")) surroundings.noColor = noColor;
  return tonerom::runTool(env, tonerom::parseCommandLine(argc, argv), surroundings);
}
