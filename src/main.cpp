// tonerom: turns the bytes of "working.wav" into sixteen assembler data listings.
#include "app/ending.h"
#include "app/options.h"
#include "console/prompt.h"
#include "conversion/conversion.h"
#include "info/command.h"
#include "runtime/os.h"
#include "runtime/session.h"
#include "runtime/status.h"

namespace {

// The run's own work, up to its first failure or break.
tonerom::Status work(tonerom::Run& run) {
  if (tonerom::Status opened = run.input.open(); !opened.ok()) return opened;
  const auto low = tonerom::askNumber(run.console, tonerom::kLowPrompt);
  if (!low.ok()) return low.status();
  const auto high = tonerom::askNumber(run.console, tonerom::kHighPrompt);
  if (!high.ok()) return high.status();
  return tonerom::runConversion(run, low.value(), high.value());
}

// An option: answered before start-up, so that the terminal, the signals and the directory
// stay untouched by it.
int answerOption(tonerom::os::Env& env, const tonerom::CommandLine& line) {
  using Command = tonerom::CommandLine::Command;
  switch (line.command) {
    case Command::Help:
      return tonerom::writeAll(env, tonerom::os::kStandardOutput, tonerom::helpText())
                 ? tonerom::kExitNormal
                 : tonerom::kExitFailure;
    case Command::Version:
      return tonerom::writeAll(env, tonerom::os::kStandardOutput, tonerom::versionText())
                 ? tonerom::kExitNormal
                 : tonerom::kExitFailure;
    case Command::Info:
      return tonerom::showInfo(env);
    case Command::Refused:
      (void)tonerom::writeAll(env, tonerom::os::kStandardError, tonerom::refusalText(line.refused));
      return tonerom::kExitUsage;
    case Command::Run:
      break;
  }
  return tonerom::kExitFailure;
}

}  // namespace

int main(int argc, char* argv[]) {
  tonerom::os::Env& env = tonerom::os::systemEnv();
  const tonerom::CommandLine line = tonerom::parseCommandLine(argc, argv);
  if (line.command != tonerom::CommandLine::Command::Run) return answerOption(env, line);

  tonerom::Session session(env);
  if (!tonerom::startUp(session)) return tonerom::startUpReport(session);
  tonerom::Run run(session);
  const tonerom::Status how = work(run);
  return tonerom::endRunAfter(session, how, run.openFiles());
}
