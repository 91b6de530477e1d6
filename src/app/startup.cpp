#include "app/startup.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "app/exit_status.h"
#include "app/reason.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

std::optional<os::FileStatus> regularFile(os::Env& env, os::Standard file) {
  const os::Result<os::FileStatus> found = env.standard(file).status();
  if (!found.ok() || found.value.kind != os::FileStatus::Kind::Regular) return std::nullopt;
  return found.value;
}

}  // namespace

StartUpOutcome startUp(Session& session) {
  // What an earlier run in this process left for the handlers is not this run's.
  resetSignalHandOff();
  // Before anything opens a file: a file must never become standard input or output.
  if (auto kept = session.env.keepStandardDescriptorsOpen(); !kept.ok()) {
    return {StartUp::StandardDescriptors, kept.error};
  }
  session.standardOutputFile = regularFile(session.env, os::kStandardOutput);
  session.standardErrorFile = regularFile(session.env, os::kStandardError);
  if (auto taken = session.terminal.take(); !taken.ok()) return {StartUp::Terminal, taken.error};
  if (!session.signals.install(session.env, session.terminal.flags().inputIsConsole)) {
    return {StartUp::Signals};
  }
  return {};
}

int startUpReport(Session& session, const StartUpOutcome& failed) {
  session.signals.restore(session.env);
  writeReportText(session.env, kLineEnd);
  writeReportText(session.env, kStartUpFailure);
  writeReportText(session.env, kLineEnd);
  if (reasonLinesWanted(session.env)) {
    // The descriptors are made open on /dev/null; the terminal is standard input's.
    std::string_view file = "signal handling";
    if (failed.step == StartUp::StandardDescriptors) file = "/dev/null";
    if (failed.step == StartUp::Terminal) file = kStandardInputName;
    writeReasonLine(session.env, file,
                    failed.error != 0 ? std::strerror(failed.error) : kStartUpFailure);
  }
  return kExitFailure;
}

int outOfMemoryReport(os::Env& env) {
  writeReportText(env, kLineEnd);
  writeReportText(env, messageText(RuntimeError::OutOfMemory));
  writeReportText(env, kLineEnd);
  return kExitFailure;
}

}  // namespace tonerom
