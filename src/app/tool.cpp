#include "app/tool.h"

#include <cstring>

#include "app/exit_status.h"
#include "app/prepare_command.h"
#include "app/run.h"
#include "console/screen.h"
#include "info/command.h"
#include "runtime/session.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

// As other tools do, a write error ends the answer with its reason on standard error.
int answerWith(os::Env& env, const std::string& text) {
  const os::Result<std::size_t> written = writeStandardOutput(env, text, OutputRule::FailOnAny);
  if (written.ok()) return kExitNormal;
  writeErrorLine(env, {"write error: ", std::strerror(written.error)});
  return kExitFailure;
}

}  // namespace

int runTool(os::Env& env, const CommandLine& line, const Surroundings& surroundings) {
  // An option is answered before start-up, so that the terminal, the signals and the directory
  // stay untouched by it.
  switch (line.command) {
    case CommandLine::Command::Prepare:
      return prepareInput(env, line, surroundings.moduleDirectory);
    case CommandLine::Command::Run:
      break;
    case CommandLine::Command::Help:
      return answerWith(env, helpText());
    case CommandLine::Command::Version:
      return answerWith(env, versionText());
    case CommandLine::Command::Info:
      return showInfo(env, screenKindFor(surroundings.term) == ScreenKind::Capable &&
                               surroundings.noColor.empty())
                 ? kExitNormal
                 : kExitFailure;
    case CommandLine::Command::Refused:
      (void)writeAll(env.standard(os::kStandardError), line.refusal);
      return kExitUsage;
  }
  Session session(env, surroundings.term);
  return performRun(session, ImageKinds{line.binImages, line.hexImages});
}

}  // namespace tonerom
