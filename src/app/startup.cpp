#include "app/startup.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "app/exit_status.h"
#include "app/reason.h"
#include "runtime/errors.h"
#include "runtime/held_lines.h"
#include "runtime/signals.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

// What writing to the descriptor reaches: /dev/tty stands for the terminal it names.
os::Result<os::FileStatus> destinationOf(os::Env& env, os::Standard which) {
  os::FileIo& file = env.standard(which);
  os::Result<os::FileStatus> found = file.status();
  if (found.ok() && found.value.kind == os::FileStatus::Kind::CharacterDevice &&
      found.value.specialDevice == controllingTerminalAlias()) {
    const os::Result<std::uint64_t> named = file.terminalDevice();
    if (named.ok()) found.value.specialDevice = named.value;
  }
  return found;
}

std::optional<os::FileStatus> regularFile(const os::Result<os::FileStatus>& found) {
  if (!found.ok() || found.value.kind != os::FileStatus::Kind::Regular) return std::nullopt;
  return found.value;
}

}  // namespace

StartUpOutcome startUp(Session& session, const os::Result<int>& standardDescriptors) {
  // What an earlier run in this process left for the handlers is not this run's.
  resetSignalHandOff();
  if (!standardDescriptors.ok()) return {StartUp::StandardDescriptors, standardDescriptors.error};
  const os::Result<os::FileStatus> output = destinationOf(session.env, os::kStandardOutput);
  const os::Result<os::FileStatus> error = destinationOf(session.env, os::kStandardError);
  session.standardOutputFile = regularFile(output);
  session.standardErrorFile = regularFile(error);
  // The tool's own lines would land inside the transcript or the screen: they wait for its end.
  session.holdErrorLines(output.ok() && error.ok() && sameDestination(output.value, error.value));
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
  // The descriptors are made open on /dev/null; the terminal is standard input's.
  std::string_view file = "signal handling";
  if (failed.step == StartUp::StandardDescriptors) file = "/dev/null";
  if (failed.step == StartUp::Terminal) file = kStandardInputName;
  writeReasonLine(session.env, file,
                  failed.error != 0 ? std::strerror(failed.error) : kStartUpFailure);
  session.writeHeldErrorLines();
  return kExitFailure;
}

int outOfMemoryReport(os::Env& env) {
  writeReportText(env, kLineEnd);
  writeReportText(env, messageText(RuntimeError::OutOfMemory));
  writeReportText(env, kLineEnd);
  return kExitFailure;
}

}  // namespace tonerom
