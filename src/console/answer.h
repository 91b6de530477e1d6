#pragma once
#include <string>
#include <string_view>

namespace tonerom {

// Overflow is run-time error 6, TypeMismatch run-time error 13; both refuse the answer like
// WrongForm, after their own message.
enum class AnswerOutcome { Accepted, WrongForm, Overflow, TypeMismatch };

struct [[nodiscard]] ConvertedAnswer {
  AnswerOutcome outcome;
  float value;  // meaningful only when Accepted
};

// Turns the text typed at a number prompt (0 to 255 single bytes, any values) into a 32-bit float
// or a refusal. Pure: no state, no locale.
ConvertedAnswer convertAnswer(std::string_view answer);

// For an "&H", "&O" or "&" answer that reads as a negative 16-bit number, the same digits with
// the "&" type mark, which read as a 32-bit one, 65536 more ("&HDA6C" -> "&HDA6C&"); the
// answer's blanks around it dropped. Empty for every other answer.
std::string longFormOf(std::string_view answer);

}  // namespace tonerom
