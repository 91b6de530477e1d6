#include "app/reason.h"

#include <cstring>

#include "runtime/errors.h"
#include "runtime/sample_file.h"
#include "runtime/standard_output.h"

namespace tonerom {
void writeReasonLine(os::Env& env, std::string_view file, std::string_view reason) {
  writeErrorLine(env, {file, ": ", reason});
}

bool reasonLinesWanted(os::Env& env) {
  if (env.isTerminal(os::kStandardOutput) && env.isTerminal(os::kStandardError)) return false;
  const auto output = env.standard(os::kStandardOutput).status();
  const auto error = env.standard(os::kStandardError).status();
  return !(output.ok() && error.ok() && output.value.sameFileAs(error.value));
}

std::string_view failureReason(const Failure& failure) {
  if (!failure.reason.empty()) return failure.reason;
  if (failure.error != 0) return std::strerror(failure.error);
  return messageText(failure.number);
}

void tellFailureReason(os::Env& env, const Failure& failure) {
  if (!reasonLinesWanted(env)) return;
  if (failure.file.empty()) {
    writeErrorLine(env, {failureReason(failure)});
  } else {
    writeReasonLine(env, failure.file, failureReason(failure));
  }
}

void tellInputCreated(os::Env& env) {
  if (!reasonLinesWanted(env)) return;
  writeErrorLine(
      env, {kSampleFileName, " did not exist; created it empty: every kept position reads as 0"});
}

}  // namespace tonerom
