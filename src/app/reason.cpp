#include "app/reason.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <span>

#include "runtime/errors.h"
#include "runtime/sample_file.h"

namespace tonerom {
namespace {

// "tonerom: " and the parts, composed in place and written at once.
void writeLine(os::Env& env, std::initializer_list<std::string_view> parts) {
  std::array<unsigned char, 512> line{};
  std::size_t length = 0;
  auto put = [&](std::string_view part) {
    // The line end always fits: a longer text is cut before it.
    for (const char c : part) {
      if (length + 1 < line.size()) line[length++] = static_cast<unsigned char>(c);
    }
  };
  put("tonerom: ");
  for (const std::string_view part : parts) put(part);
  line[length++] = '\n';
  (void)env.write(os::kStandardError, std::span(line).first(length));
}

}  // namespace

void writeReasonLine(os::Env& env, std::string_view file, std::string_view reason) {
  writeLine(env, {file, ": ", reason});
}

bool reasonLinesWanted(os::Env& env) {
  if (env.isTerminal(os::kStandardOutput) && env.isTerminal(os::kStandardError)) return false;
  const auto output = env.fileStatus(os::kStandardOutput);
  const auto error = env.fileStatus(os::kStandardError);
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
    writeLine(env, {failureReason(failure)});
  } else {
    writeReasonLine(env, failure.file, failureReason(failure));
  }
}

void tellInputCreated(os::Env& env) {
  if (!reasonLinesWanted(env)) return;
  writeLine(env,
            {kSampleFileName, " did not exist; created it empty: every kept position reads as 0"});
}

}  // namespace tonerom
