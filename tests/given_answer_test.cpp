// Answers given as arguments: taken as the same text piped to the prompt would be, refused with
// the message the prompt would show, or refused as no answer line at all.
#include "console/given_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "console/answer.h"

namespace tonerom {
namespace {

// Each text goes through both checkGivenAnswer and convertAnswer, and the second one's outcome
// decides what is expected of the first. The list therefore doesn't mark which texts are valid.
TEST(GivenAnswer, TakenAsThePromptTakesIt) {
  for (const char* text : {"45", "40044", "&H2D", "4.0044E4", " 12 ", "", "-1e-50", "&HFFFF",
                           "12 34", "1e", "0.1", "3.4028235e38", "-32768%", "\xC3\xA9"}) {
    SCOPED_TRACE(text);
    const GivenAnswer given = checkGivenAnswer(text);
    const ConvertedAnswer typed = convertAnswer(text);
    if (typed.outcome != AnswerOutcome::Accepted) {
      EXPECT_FALSE(given.accepted);
      continue;
    }
    ASSERT_TRUE(given.accepted);
    EXPECT_EQ(given.value, typed.value);
    EXPECT_TRUE(given.refusal.empty());
  }
  // Fixed numbers anchor the comparison above, which would also pass if both functions were wrong
  // in the same way: &H2D is 2 * 16 + 13 = 45.
  EXPECT_EQ(checkGivenAnswer("&H2D").value, 45.0F);
  EXPECT_EQ(checkGivenAnswer("4.0044E4").value, 40044.0F);
  // 254 spaces and one digit make exactly 255 characters, the longest answer that is taken.
  EXPECT_TRUE(checkGivenAnswer(std::string(254, ' ') + "7").accepted);
}

// The rows also pin which refusal wins: "1e400%" is a type mismatch although its number is out of
// range, and 255 ones pass the length limit and fail as Overflow, while 256 spaces fail on length
// alone.
TEST(GivenAnswer, RefusedWithTheReadersMessage) {
  const struct {
    std::string text;
    std::string_view refusal;
  } kCases[] = {
      {"12abc", "Redo from start"},
      {"1,2", "Redo from start"},
      {"\"5\"", "Redo from start"},
      {"1e39", "Overflow"},
      {"1e39xyz", "Overflow"},
      {"1.5%", "Type mismatch"},
      {"1e400%", "Type mismatch"},
      {std::string(255, '1'), "Overflow"},
      {std::string(256, ' '), "an answer holds at most 255 characters"},
      {"4\t5", "an answer holds no control character"},
      {"45\r", "an answer holds no control character"},
      {"4\b5", "an answer holds no control character"},
      {"\x1b[2J", "an answer holds no control character"},
      {"45\x7f", "an answer holds no control character"},
  };
  for (const auto& refused : kCases) {
    const GivenAnswer given = checkGivenAnswer(refused.text);
    EXPECT_FALSE(given.accepted) << refused.text;
    EXPECT_EQ(given.refusal, refused.refusal) << refused.text;
  }
}

}  // namespace
}  // namespace tonerom
