#include "app/tool.h"

#include <cstring>

#include "app/exit_status.h"
#include "app/reason.h"
#include "app/run.h"
#include "console/screen.h"
#include "info/command.h"
#include "info/plain_wave.h"
#include "preparation/command.h"
#include "preparation/summary.h"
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

// A command that opens files does not start when the three could not be made open: a file it
// opened could become one of them.
int refuseWithoutDescriptors(os::Env& env, const os::Result<int>& standardDescriptors) {
  writeReasonLine(env, "/dev/null", std::strerror(standardDescriptors.error));
  return kExitFailure;
}

// The answers the summary gives, unless the command line gives its own: the whole sound.
RunSettings settingsAfterPreparing(const CommandLine& line, const PreparedInput& prepared) {
  RunSettings settings = line.run;
  const auto given = [](std::uint32_t position) {
    return RunSettings::Answer{std::to_string(position), static_cast<float>(position)};
  };
  const SoundAnswers answers = soundAnswers(prepared.samples);
  if (!settings.low) settings.low = given(answers.low);
  if (!settings.high) settings.high = given(answers.high);
  return settings;
}

// tonerom --prepare SOURCE --bin ...: a failed preparation ends it before the run.
int prepareThenRun(os::Env& env, const CommandLine& line, const Surroundings& surroundings,
                   const os::Result<int>& standardDescriptors) {
  PreparedInput prepared;
  if (prepareInput(env, line.prepare, isPlainWaveFile, surroundings.modules, &prepared))
    return kExitFailure;
  Session session(env, surroundings.term);
  return performRun(session, settingsAfterPreparing(line, prepared), standardDescriptors,
                    std::move(prepared.directoryLock));
}

}  // namespace

int runTool(os::Env& env, const CommandLine& line, const Surroundings& surroundings) {
  // For every command, before anything opens a file: a file must never become standard input,
  // output or error, where the tool's own texts would go into it.
  const os::Result<int> standardDescriptors = env.keepStandardDescriptorsOpen();
  // An option is answered before start-up, so that the terminal, the signals and the directory
  // stay untouched by it.
  switch (line.command) {
    case CommandLine::Command::Prepare:
      if (!standardDescriptors.ok()) return refuseWithoutDescriptors(env, standardDescriptors);
      if (!roomForPreparing(env)) return kExitFailure;
      if (!line.runAfterPreparing) {
        return prepareInput(env, line.prepare, isPlainWaveFile, surroundings.modules) ? kExitFailure
                                                                                      : kExitNormal;
      }
      return prepareThenRun(env, line, surroundings, standardDescriptors);
    case CommandLine::Command::Run:
      break;
    case CommandLine::Command::Help:
      return answerWith(env, helpText());
    case CommandLine::Command::Version:
      return answerWith(env, versionText());
    case CommandLine::Command::Info:
      if (!standardDescriptors.ok()) return refuseWithoutDescriptors(env, standardDescriptors);
      return showInfo(env,
                      screenKindFor(surroundings.term) == ScreenKind::Capable &&
                          surroundings.noColor.empty(),
                      line.run.set)
                 ? kExitNormal
                 : kExitFailure;
    case CommandLine::Command::Refused:
      (void)writeAll(env.standard(os::kStandardError), line.refusal);
      return kExitUsage;
  }
  Session session(env, surroundings.term);
  return performRun(session, line.run, standardDescriptors);
}

}  // namespace tonerom
