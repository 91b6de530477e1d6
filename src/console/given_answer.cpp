/*
 * Checks an answer supplied as text with the conversion used for typed ones, and writes it out
 * behind its prompt. The check produces no output itself; a refusal comes back as message text.
 */
#include "console/given_answer.h"

#include <algorithm>

#include "console/answer.h"
#include "console/line_editor.h"
#include "runtime/errors.h"
#include "runtime/standard_output.h"

namespace tonerom {

GivenAnswer checkGivenAnswer(std::string_view text) {
  const auto control = [](char c) {
    // Where char is signed, a byte such as 0xE9 is negative and would pass for a control character
    // below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  };
  if (std::any_of(text.begin(), text.end(), control)) {
    return {false, 0, "an answer holds no control character"};
  }
  // The message below spells out 255, so a changed limit must stop the build.
  static_assert(kMaxAnswerLength == 255);
  if (text.size() > kMaxAnswerLength) return {false, 0, "an answer holds at most 255 characters"};
  // Empty text is accepted as 0, because convertAnswer() takes a number without digits as zero.
  const ConvertedAnswer answer = convertAnswer(text);
  switch (answer.outcome) {
    case AnswerOutcome::Accepted:
      return {true, answer.value, {}};
    case AnswerOutcome::Overflow:
      return {false, 0, messageText(RuntimeError::Overflow)};
    case AnswerOutcome::TypeMismatch:
      return {false, 0, messageText(RuntimeError::TypeMismatch)};
    case AnswerOutcome::WrongForm:
      break;
  }
  return {false, 0, kRedoFromStart};
}

Status showGivenAnswer(os::Env& env, std::string_view prompt, std::string_view text, Site caller) {
  for (const std::string_view part : {prompt, text, kLineEnd}) {
    if (Status written = writeConsoleText(env, part, caller); !written.ok()) return written;
  }
  return {};
}

}  // namespace tonerom
