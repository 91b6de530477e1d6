#include "app/tool.h"

#include "app/exit_status.h"
#include "app/run.h"
#include "console/screen.h"
#include "info/command.h"
#include "runtime/session.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

int answerWith(os::Env& env, const std::string& text) {
  return writeStandardOutput(env, text, OutputRule::FailOnAny).ok() ? kExitNormal : kExitFailure;
}

}  // namespace

int runTool(os::Env& env, const CommandLine& line, const Surroundings& surroundings) {
  // An option is answered before start-up, so that the terminal, the signals and the directory
  // stay untouched by it.
  switch (line.command) {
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
      (void)writeAll(env, os::kStandardError, refusalText(line.refused));
      return kExitUsage;
  }
  Session session(env, surroundings.term);
  return performRun(session);
}

}  // namespace tonerom
