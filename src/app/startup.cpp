#include "runtime/session.h"

#include "app/ending.h"
#include "runtime/errors.h"
#include "runtime/standard_output.h"

namespace tonerom {

bool startUp(Session& session) {
  // Before anything opens a file: a file must never become standard input or output.
  if (!session.env.keepStandardDescriptorsOpen().ok()) return false;
  return session.terminal.take() &&
         session.signals.install(session.env, session.terminal.flags().inputIsConsole);
}

int startUpReport(Session& session) {
  session.signals.restore(session.env);
  writeReportText(session.env, kLineEnd);
  writeReportText(session.env, kStartUpFailure);
  writeReportText(session.env, kLineEnd);
  return kExitFailure;
}

}  // namespace tonerom
