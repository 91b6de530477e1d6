// tonerom: turns the bytes of "working.wav" into sixteen assembler data listings.
#include <cstdlib>

#include "app/options.h"
#include "app/tool.h"
#include "runtime/os.h"

int main(int argc, char* argv[]) {
  tonerom::os::SystemEnv env;
  tonerom::Surroundings surroundings;
  if (const char* term = std::getenv("TERM")) surroundings.term = term;
  return tonerom::runTool(env, tonerom::parseCommandLine(argc, argv), surroundings);
}
