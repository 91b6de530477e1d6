#include "app/startup.h"

#include "app/exit_status.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

std::optional<os::FileStatus> regularFile(os::Env& env, os::Descriptor file) {
  const os::Result<os::FileStatus> found = env.fileStatus(file);
  if (!found.ok() || found.value.kind != os::FileStatus::Kind::Regular) return std::nullopt;
  return found.value;
}

}  // namespace

StartUp startUp(Session& session) {
  // What an earlier run in this process left for the handlers is not this run's.
  resetSignalHandOff();
  // Before anything opens a file: a file must never become standard input or output.
  if (!session.env.keepStandardDescriptorsOpen().ok()) return StartUp::StandardDescriptors;
  session.standardOutputFile = regularFile(session.env, os::kStandardOutput);
  session.standardErrorFile = regularFile(session.env, os::kStandardError);
  if (!session.terminal.take()) return StartUp::Terminal;
  if (!session.signals.install(session.env, session.terminal.flags().inputIsConsole)) {
    return StartUp::Signals;
  }
  return StartUp::Done;
}

int startUpReport(Session& session) {
  session.signals.restore(session.env);
  writeReportText(session.env, kLineEnd);
  writeReportText(session.env, kStartUpFailure);
  writeReportText(session.env, kLineEnd);
  return kExitFailure;
}

int outOfMemoryReport(os::Env& env) {
  writeReportText(env, kLineEnd);
  writeReportText(env, messageText(RuntimeError::OutOfMemory));
  writeReportText(env, kLineEnd);
  return kExitFailure;
}

}  // namespace tonerom
