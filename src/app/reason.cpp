#include "app/reason.h"

#include <cstring>

#include "runtime/errors.h"
#include "runtime/sample_file.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

void writeLine(os::Env& env, std::string_view text) {
  std::string line = "tonerom: ";
  line += text;
  line += '\n';
  (void)writeAll(env, os::kStandardError, line);
}

}  // namespace

void writeReasonLine(os::Env& env, std::string_view file, std::string_view reason) {
  std::string text(file);
  text += ": ";
  text += reason;
  writeLine(env, text);
}

bool reasonLinesWanted(os::Env& env) {
  if (env.isTerminal(os::kStandardOutput) && env.isTerminal(os::kStandardError)) return false;
  const auto output = env.fileStatus(os::kStandardOutput);
  const auto error = env.fileStatus(os::kStandardError);
  return !(output.ok() && error.ok() && output.value.sameFileAs(error.value));
}

std::string failureReason(const Failure& failure) {
  if (!failure.reason.empty()) return std::string(failure.reason);
  if (failure.error != 0) return std::strerror(failure.error);
  return std::string(messageText(failure.number));
}

void tellFailureReason(os::Env& env, const Failure& failure) {
  if (!reasonLinesWanted(env)) return;
  if (failure.file.empty()) {
    writeLine(env, failureReason(failure));
  } else {
    writeReasonLine(env, failure.file, failureReason(failure));
  }
}

void tellInputCreated(os::Env& env) {
  if (!reasonLinesWanted(env)) return;
  std::string text = kSampleFileName;
  text += " did not exist; created it empty: every kept position reads as 0";
  writeLine(env, text);
}

}  // namespace tonerom
