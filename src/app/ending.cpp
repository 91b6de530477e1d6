#include "app/ending.h"

#include <array>
#include <cstddef>
#include <span>

#include "app/exit_status.h"
#include "app/reason.h"
#include "console/key_prompt.h"
#include "runtime/held_lines.h"
#include "runtime/sample_file.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

// The blank ends the 8-character module name field; " at address " brings the second blank.
constexpr std::string_view kModuleName = "TONEROM ";
// The longest report: its line ends, the longest message, the fixed words and the address.
constexpr std::size_t kReportCapacity = 128;

// The report's bytes, composed in place: an ending out of memory allocates nothing. Returns
// the length.
std::size_t composeReport(std::span<char, kReportCapacity> out, std::uint8_t number, Site site) {
  std::size_t length = 0;
  auto put = [&](std::string_view text) {
    for (const char c : text) {
      if (length < out.size()) out[length++] = c;
    }
  };
  put(kLineEnd);
  put(messageText(number));
  put(" in ");
  put("module ");
  put(kModuleName);
  put(" at address ");
  auto putHex = [&](std::uint16_t value) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) put(kDigits.substr((value >> shift) & 0xF, 1));
  };
  putHex(kSiteSegment);
  put(":");
  putHex(static_cast<std::uint16_t>(site));
  put(kLineEnd);
  return length;
}

// The report on standard output, then the file and the reason on standard error.
void writeReport(Session& session, const Failure& failure) {
  std::array<char, kReportCapacity> report{};
  const std::size_t length =
      composeReport(report, static_cast<std::uint8_t>(failure.number), failure.site);
  writeReportText(session.env, {report.data(), length});
  tellFailureReason(session.env, failure);
}

int commonEnding(Session& session, Cause cause, const OpenFiles& files) {
  for (const OpenFiles::Close& close : files.closes()) {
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
  // After the transcript's last line and the key prompt, on the terminal as it was found.
  session.writeHeldErrorLines();
  session.signals.restore(session.env);
  switch (cause) {
    case Cause::Normal:
      return kExitNormal;
    case Cause::Failure:
      return kExitFailure;
    case Cause::Break:
      return kExitBreak;
    case Cause::Refused:
      break;
  }
  return kExitFailure;
}

int endRun(Session& session, const OpenFiles& files) {
  return commonEnding(session, Cause::Normal, files);
}

int reportFatalError(Session& session, const Failure& failure, const OpenFiles& files) {
  session.terminal.restore();  // the report is read with the terminal's own cursor
  writeReport(session, failure);
  return commonEnding(session, Cause::Failure, files);
}

int endRunOnBreak(Session& session, const OpenFiles& files) {
  if (session.terminal.flags().inputIsConsole) {
    session.env.discardTerminalInput(os::kStandardInput);
  }
  writeReportText(session.env, kBreak);
  return commonEnding(session, Cause::Break, files);
}

// A run refused before its first prompt: the files closed without a report, what start-up
// changed put back, and the reason when the refusal may tell it.
int endRunRefused(Session& session, const OpenFiles& files, const Refusal& refusal) {
  for (const OpenFiles::Close& close : files.closes()) (void)close();
  session.terminal.restore();
  session.signals.restore(session.env);
  if (refusal.tell) writeReasonLine(session.env, kSampleFileName, refusal.reason);
  session.writeHeldErrorLines();
  return kExitFailure;
}

}  // namespace

std::string fatalErrorReport(std::uint8_t number, Site site) {
  std::array<char, kReportCapacity> report{};
  return {report.data(), composeReport(report, number, site)};
}

int endRunAfter(Session& session, const Status& how, const OpenFiles& files) {
  switch (how.cause()) {
    case Cause::Normal:
      return endRun(session, files);
    case Cause::Break:
      return endRunOnBreak(session, files);
    case Cause::Refused:
      return endRunRefused(session, files, how.refusal());
    case Cause::Failure:
      break;
  }
  return reportFatalError(session, how.failure(), files);
}

}  // namespace tonerom
