#include "runtime/standard_output.h"

#include "runtime/errors.h"

namespace tonerom {
namespace {

// Returns the errno of the first refused character, or 0.
int writeEachCharacter(os::Env& env, std::string_view text) {
  int refusal = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    auto written = env.write(os::kStandardOutput, {&byte, 1});
    if (!written.ok() && refusal == 0) refusal = written.error;
  }
  return refusal;
}

}  // namespace

void writeReportText(os::Env& env, std::string_view text) {
  (void)writeEachCharacter(env, text);
}

Status writeConsoleText(os::Env& env, std::string_view text, CallSite caller) {
  return standardOutputStatus(env, writeEachCharacter(env, text), caller);
}

Status standardOutputStatus(os::Env& env, int error, CallSite caller) {
  // Only a failing device ends the run; a full disk or a closed pipe just loses the text.
  if (error == 0 || !isHardwareFailure(error)) return {};
  return fileFailure(env, FileOperation::Write, error, os::kStandardOutput, caller);
}

}  // namespace tonerom
