#include "app/ending.h"

#include "app/exit_status.h"
#include "app/reason.h"
#include "console/key_prompt.h"
#include "runtime/sample_file.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

// The blank ends the 8-character module name field; " at address " brings the second blank.
constexpr std::string_view kModuleName = "TONEROM ";

void writeReport(Session& session, const Failure& failure) {
  writeReportText(session.env,
                  fatalErrorReport(static_cast<std::uint8_t>(failure.number), failure.site));
}

int commonEnding(Session& session, Cause cause, OpenFiles files) {
  for (const CloseAtEnding& close : files) {
    const Status closed = close();
    if (closed.isFailure()) {
      writeReport(session, closed.failure());
      cause = Cause::Failure;
    }
  }
  if (cause != Cause::Normal && session.terminal.flags().bothAreConsole()) {
    waitForKeyPrompt(session);
  }
  session.terminal.restore();
  session.signals.restore(session.env);
  switch (cause) {
    case Cause::Normal:
      return kExitNormal;
    case Cause::Failure:
      return kExitFailure;
    case Cause::Break:
      return kExitBreak;
  }
  return kExitFailure;
}

}  // namespace

std::string fatalErrorReport(std::uint8_t number, Site site) {
  std::string report(kLineEnd);
  report += messageText(number);
  report += " in ";
  report += "module ";
  report += kModuleName;
  report += " at address ";
  report += callSiteText(site);
  report += kLineEnd;
  return report;
}

int endRun(Session& session, OpenFiles files) {
  return commonEnding(session, Cause::Normal, files);
}

int reportFatalError(Session& session, const Failure& failure, OpenFiles files) {
  session.terminal.restore();  // the report is read with the terminal's own cursor
  writeReport(session, failure);
  return commonEnding(session, Cause::Failure, files);
}

int endRunOnBreak(Session& session, OpenFiles files) {
  if (session.terminal.flags().inputIsConsole) {
    session.env.discardTerminalInput(os::kStandardInput);
  }
  writeReportText(session.env, kBreak);
  return commonEnding(session, Cause::Break, files);
}

int endRunAfter(Session& session, const Status& how, OpenFiles files) {
  switch (how.cause()) {
    case Cause::Normal:
      return endRun(session, files);
    case Cause::Break:
      return endRunOnBreak(session, files);
    case Cause::Failure:
      break;
  }
  return reportFatalError(session, how.failure(), files);
}

int endRunRefused(Session& session, OpenFiles files, bool tell, std::string_view reason) {
  for (const CloseAtEnding& close : files) (void)close();
  session.terminal.restore();
  session.signals.restore(session.env);
  if (tell) writeReasonLine(session.env, kSampleFileName, reason);
  return kExitFailure;
}

}  // namespace tonerom
