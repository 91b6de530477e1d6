/*
 * Checks convertAnswer against fixed tables and against the slow reference conversion. expectTable
 * runs both conversions over hand-written rows, which also ties the reference to known results.
 * The last test then feeds both with texts from AnswerGenerator and compares outcome and value
 * bits. The generator leans towards texts where conversions tend to differ: near ties, long digit
 * runs, exponents around the range limits and stray characters.
 */
#include "console/answer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "answer_reference.h"

namespace tonerom {
namespace {

using namespace std::string_view_literals;

constexpr auto kAccepted = AnswerOutcome::Accepted;
constexpr auto kWrongForm = AnswerOutcome::WrongForm;
constexpr auto kOverflow = AnswerOutcome::Overflow;
constexpr auto kTypeMismatch = AnswerOutcome::TypeMismatch;

// Lets a row name a float by its exact pattern: 0x00000001 is the smallest subnormal, 2^-149.
float fromBits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

// Makes blanks, NUL and bytes above 126 visible in failure messages: a tab appears as \x09. The
// loop variable is unsigned because a negative char would print as FFFFFFxx.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

const char* name(AnswerOutcome o) {
  switch (o) {
    case AnswerOutcome::Accepted:
      return "Accepted";
    case AnswerOutcome::WrongForm:
      return "WrongForm";
    case AnswerOutcome::Overflow:
      return "Overflow";
    case AnswerOutcome::TypeMismatch:
      return "TypeMismatch";
  }
  // Reached when the value is none of the enumerators, so that a bad outcome still prints.
  return "?";
}

// One table row. For a refusal the value stays at its default and is not compared.
struct Case {
  std::string_view text;
  AnswerOutcome outcome;
  float value = 0.0f;  // compared bit for bit, so the sign of zero counts
};

// Both conversions must give the expected result: the table also vouches for the reference that
// the randomised check relies on.
void expectTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the row's text to the failures reported inside this pass of the loop, which would
    // otherwise not say which row they belong to.
    SCOPED_TRACE(shown(c.text));
    const ConvertedAnswer fast = convertAnswer(c.text);
    const ConvertedAnswer slow = reference::convertAnswerSlowly(c.text);
    for (const ConvertedAnswer& got : {fast, slow}) {
      // EXPECT rather than ASSERT, so one bad row does not hide those after it.
      EXPECT_STREQ(name(got.outcome), name(c.outcome));
      // With differing outcomes the line above has already reported the row, and the values would
      // mean nothing.
      if (c.outcome == kAccepted && got.outcome == kAccepted) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got.value), std::bit_cast<std::uint32_t>(c.value))
            << got.value << " instead of " << c.value;
      }
    }
  }
}

// Rows are grouped by the expected outcome. Among the accepted ones, missing parts count as
// nothing: "", "-", "E5" and "&H" are +0, and "1e" is 1. 16777217 is 2^24 + 1, halfway between two
// floats, and goes to the even 16777216. "&HFFFF" is read as 16 bits and gives -1, but "&H10000"
// no longer fits them and stays 65536. "1e400%" is a mismatch although its number would overflow,
// because the mark is judged first.
TEST(ConvertAnswer, EdgeCases) {
  expectTable({
      {" 12 ", kAccepted, 12},
      {"+3.5", kAccepted, 3.5f},
      {"1e3", kAccepted, 1000},
      {"1E3", kAccepted, 1000},
      {"1d3", kAccepted, 1000},
      {"1D+3", kAccepted, 1000},
      {"1 e 3", kAccepted, 1000},
      {"1 000", kAccepted, 1000},
      {"- 2 . 5", kAccepted, -2.5f},
      {"0.1", kAccepted, fromBits(0x3DCCCCCD)},
      {"16777217", kAccepted, 16777216},
      {"3.4028235e38", kAccepted, FLT_MAX},
      {"1e38", kAccepted, static_cast<float>(1e38)},
      {"1e-50", kAccepted, 0},
      {"&H10", kAccepted, 16},
      {"&h10", kAccepted, 16},
      {"&O17", kAccepted, 15},
      {"&o17", kAccepted, 15},
      {"&17", kAccepted, 15},
      {"&HFFFF", kAccepted, -1},
      {"&H8000", kAccepted, -32768},
      {"&H10000", kAccepted, 65536},
      {"&HFFFF&", kAccepted, 65535},
      {"&HFFFFFFFF", kAccepted, -1},
      {"&H-10", kAccepted, -16},
      {"&HFFFF%", kAccepted, -1},
      {"&H-80000000&", kAccepted, -2147483648.0f},
      {"&H1000001", kAccepted, 16777216},
      {"&H", kAccepted, 0},
      {"&", kAccepted, 0},
      {"", kAccepted, 0},
      {"   ", kAccepted, 0},
      {"-", kAccepted, 0},
      {"-0", kAccepted, 0},
      {".", kAccepted, 0},
      {"..", kAccepted, 0},
      {"E5", kAccepted, 0},
      {"!", kAccepted, 0},
      {"12 34", kAccepted, 1234},
      {"1e", kAccepted, 1},
      {"12!", kAccepted, 12},
      {"12#", kAccepted, 12},
      {"12%", kAccepted, 12},
      {"12&", kAccepted, 12},
      {"12 !", kAccepted, 12},
      {"-32768%", kAccepted, -32768},
      {"-2147483648&", kAccepted, -2147483648.0f},

      {"12abc", kWrongForm},
      {"1,2", kWrongForm},
      {"1,", kWrongForm},
      {",", kWrongForm},
      {"1.2.3", kWrongForm},
      {"1..", kWrongForm},
      {"..5", kWrongForm},
      {"5-", kWrongForm},
      {"&H 10", kWrongForm},
      {"&O18", kWrongForm},
      {"&H1G", kWrongForm},
      {"1;2", kWrongForm},
      {"\"5\"", kWrongForm},

      {"1.5%", kTypeMismatch},
      {"40000%", kTypeMismatch},
      {"5.%", kTypeMismatch},
      {"1e2&", kTypeMismatch},
      {"1.5&", kTypeMismatch},
      {"2147483648&", kTypeMismatch},
      {"%", kTypeMismatch},
      {"-&H10", kTypeMismatch},
      {"+&H10", kTypeMismatch},
      {"&H10000%", kTypeMismatch},
      {"&HFFFFFFFF&", kTypeMismatch},
      {"1e400%", kTypeMismatch},

      {"1e39", kOverflow},
      {"-1e39", kOverflow},
      {"1e400", kOverflow},
      {"1.7976931348623157e308", kOverflow},
      {"1e39xyz", kOverflow},
      {"1e99999", kOverflow},
  });
}

// Two roundings (to 64 bits, then to 32), the 18-digit cut, and the edges of the float range.
TEST(ConvertAnswer, RoundingAndRange) {
  // Doubles just above 2^24 are 2^-28 apart, about 3.7e-9. An extra 1e-10 is therefore lost, which
  // leaves an exact float tie that goes to the even 16777216, while 1e-8 survives and tips the
  // result to 16777218. The eight digits of 16777217 leave ten decimals within the 18-digit cut:
  // ...0018627 is read as ...0018, below the double midpoint of about 1.8626e-9, and ...0019 is
  // above it.
  expectTable({
      // 16777217 is halfway between two floats; 1e-10 more is lost in the double already.
      {"16777217.0000000001", kAccepted, 16777216},
      {"16777217.00000001", kAccepted, 16777218.0f},
      // Above the double midpoint 16777217 + 2^-29, but only once the 19th digit counts.
      {"16777217.0000000018627", kAccepted, 16777216},
      {"16777217.00000000187", kAccepted, 16777216},
      {"16777217.0000000019", kAccepted, 16777218.0f},
      // Digits past the 18th are zeros but still make the number larger.
      {"123456789012345678999", kAccepted, static_cast<float>(123456789012345678000.0)},
      {"1234567890123456789e-1", kAccepted, static_cast<float>(123456789012345678.0)},
      {"000000000000000000000001.5", kAccepted, 1.5f},
      {"0.000000000000000000000000000000000001", kAccepted, static_cast<float>(1e-36)},
      {"100000000000000000000000000000000000000", kAccepted, static_cast<float>(1e38)},
      {"1000000000000000000000000000000000000000", kOverflow},
      // The overflow limit 2^128 - 2^103 and the double just below it.
      {"3.4028235677973366e38", kOverflow},
      {"-3.4028235677973365e38", kOverflow},
      {"340282356779733661637539395458142568448", kOverflow},
      {"3.4028235677973362e38", kAccepted, FLT_MAX},
      {"-3.4028235677973362e38", kAccepted, -FLT_MAX},
      // Too small: subnormal or zero with the sign kept, never a refusal.
      {"1.4e-45", kAccepted, fromBits(0x00000001)},
      {"-1.4e-45", kAccepted, fromBits(0x80000001)},
      {"7.1e-46", kAccepted, fromBits(0x00000001)},
      {"7e-46", kAccepted, 0.0f},
      {"-7e-46", kAccepted, -0.0f},
      {"-1e-50", kAccepted, -0.0f},
      {"-1e-400", kAccepted, -0.0f},
      {"1.17549435e-38", kAccepted, FLT_MIN},
      // 2^-150 is the midpoint between 0 and the smallest subnormal.
      {"7.00649232162408536e-46", kAccepted, 0.0f},
      {"7.006492321624087e-46", kAccepted, fromBits(0x00000001)},
      // All-zero digits give +0 whatever the sign; so does a missing mantissa.
      {"-0.000e5", kAccepted, 0.0f},
      {"-0e99999", kAccepted, 0.0f},
      {"-E5", kAccepted, 0.0f},
      {".E99999999999999999999", kAccepted, 0.0f},
      // Exponents with absurd digit counts stay exponents.
      {"1e99999999999999999999", kOverflow},
      {"-1e99999999999999999999", kOverflow},
      {"1e-99999999999999999999", kAccepted, 0.0f},
      {"1e0000000000000000000000000000003", kAccepted, 1000},
      {"0.00000000000000000001e21", kAccepted, 10},
  });
}

// Blanks vanish before parsing, so "1e3 3" has the exponent 33. One sign is read, so "+-1" leaves
// text over. In "12&H10" the "&" is taken as a mark that 12 satisfies, and "H10" is then left
// over. The rows with the sv suffix carry their length with them; without it the text would end at
// the NUL and "1\0" would be tested as "1".
TEST(ConvertAnswer, BlanksMarksAndOrderOfChecks) {
  expectTable({
      {"\t1\n2 ", kAccepted, 12},
      {"1e3 3", kAccepted, static_cast<float>(1e33)},
      {"1e - 3", kAccepted, static_cast<float>(0.001)},
      {"+ . 5", kAccepted, 0.5f},
      {". .!", kAccepted, 0},
      {"..E5", kWrongForm},
      {".E5", kAccepted, 0},
      {"-.", kAccepted, 0},
      {"+-1", kWrongForm},
      {"1e3-", kWrongForm},
      {"1e3e", kWrongForm},
      {"12 ! ", kAccepted, 12},
      {"12!!", kWrongForm},
      {"12&H10", kWrongForm},
      {"0%", kAccepted, 0},
      {"-0%", kAccepted, 0},
      {"32767%", kAccepted, 32767},
      {"32768%", kTypeMismatch},
      {"-32769%", kTypeMismatch},
      {"0000000000000000000000032767%", kAccepted, 32767},
      {"2147483647&", kAccepted, 2147483648.0f},
      {"-2147483649&", kTypeMismatch},
      {"12345678901234567890&", kTypeMismatch},
      {"E5%", kTypeMismatch},
      {"-&", kTypeMismatch},
      // 13 before 6 before the end test.
      {"1e39%", kTypeMismatch},
      {"1.5%x", kTypeMismatch},
      {"1e39!", kOverflow},
      {"1e39 x", kOverflow},
      {"1\0"sv, kWrongForm},
      {"\xFF"sv, kWrongForm},
      {"1\r", kWrongForm},
  });
}

// A minus sign wraps the digits into 32 bits: "&H-FFFF" has the pattern 0xFFFF0001, too large for
// the 16-bit reading, and gives -65535. "&H-8000%" becomes -32768 and just fits, "&H-8001%" does
// not. Longer digit runs keep their low 32 bits, so "&H10000FFFF" acts like "&HFFFF" and gives -1.
// "&9" is octal without a letter; 9 is no octal digit and is left over.
TEST(ConvertAnswer, HexAndOctal) {
  expectTable({
      {" &H7fff", kAccepted, 32767},
      {"&HFFFF!", kAccepted, -1},
      {"&HFFFF#", kAccepted, -1},
      {"&H-1&", kAccepted, -1},
      {"&H7FFFFFFF&", kAccepted, 2147483648.0f},
      {"&H80000000", kAccepted, -2147483648.0f},
      {"&H80000000&", kTypeMismatch},
      {"&H-80000001&", kTypeMismatch},
      {"&H8000%", kAccepted, -32768},
      {"&H-8000%", kAccepted, -32768},
      {"&H-8001%", kTypeMismatch},
      // The sign negates the 32-bit pattern; a result above 0xFFFF is not read as 16 bits.
      {"&H-FFFF", kAccepted, -65535},
      {"&H-0", kAccepted, 0},
      {"&O37777777777", kAccepted, -1},
      {"&O177777", kAccepted, -1},
      {"&-10", kAccepted, -8},
      {"&+17", kAccepted, 15},
      {"&9", kWrongForm},
      {"&H10 %", kWrongForm},
      {"&H10 ", kAccepted, 16},
      {"&%", kTypeMismatch},
      {"&&", kTypeMismatch},
      {"&H&", kTypeMismatch},
      {"&!", kAccepted, 0},
      {"&H+", kAccepted, 0},
      // Digits worth more than 32 bits keep their low 32 bits.
      {"&H123456789", kAccepted, static_cast<float>(0x23456789)},
      {"&H100000000", kAccepted, 0},
      {"&H10000FFFF", kAccepted, -1},
      {"&H100000001&", kAccepted, 1},
      {"&O1000000000000", kAccepted, 0},
      {"&H0000000000000010", kAccepted, 16},
  });
}

// ---- randomised comparison with the reference ----

class AnswerGenerator {
 public:
  explicit AnswerGenerator(std::uint64_t seed) : random_(seed) {}

  // Builds one answer: leading blanks, a body, then now and then more blanks or junk. Of ten
  // bodies, on average one is radix, one junk, two near ties and six plain decimals.
  std::string next() {
    std::string s;
    blanks(s, 3);
    switch (below(10)) {
      case 0:
        radix(s);
        break;
      case 1:
        junk(s, 1 + below(8));
        break;
      case 2:
      case 3:
        nearTie(s);
        break;
      default:
        decimal(s);
        break;
    }
    if (chance(8)) blanks(s, 3);
    if (chance(8)) junk(s, 1 + below(3));
    // May cut anywhere, even inside an exponent; the two conversions have to agree on the stump as
    // well.
    if (s.size() > 255) s.resize(255);
    return s;
  }

 private:
  // Uses the engine's output directly, since the standard fixes that sequence but not the one a
  // distribution draws from it. n must not be zero.
  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  bool chance(std::uint64_t oneIn) { return below(oneIn) == 0; }
  char pick(std::string_view from) { return from[below(from.size())]; }

  // Keeps adding while the draw succeeds: with oneIn 3, two of three calls add nothing. A oneIn of
  // 1 would never end.
  void blanks(std::string& s, int oneIn) {
    while (chance(static_cast<std::uint64_t>(oneIn))) s += pick(" \t\n");
  }

  void junk(std::string& s, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
      // About a third of the bytes are arbitrary, NUL and non-ASCII included; the others come from
      // characters that mean something to the parser or stand close to such ones.
      if (chance(3)) {
        s += static_cast<char>(below(256));
      } else {
        s += pick("0123456789.+-eEdDhHoO&!#%$,;\"'aFgZ ");
      }
    }
  }

  // Interesting digit runs: long, zero-padded, or empty.
  void digits(std::string& s, std::uint64_t most) {
    // The count may be 0, which yields answers without a whole part, fraction or exponent digits.
    const std::uint64_t count = below(most + 1);
    for (std::uint64_t i = 0; i < count; ++i) {
      // The extra zeros make leading and trailing zero runs more frequent than even draws would.
      s += chance(4) ? '0' : static_cast<char>('0' + below(10));
      if (chance(12)) blanks(s, 2);
    }
  }

  // Upper limit for a digit run: mostly 6, sometimes 0, and sometimes 45, which goes past the
  // 18-digit cut and the 39 digits of the largest float.
  std::uint64_t digitBudget() {
    switch (below(6)) {
      case 0:
        return 0;
      case 1:
        return 45;
      default:
        return 6;
    }
  }

  // Aims at the places where the range is decided: 290 to 349 spans the limits of a double near
  // 308 and -324, and 30 to 54 those of a float near 38 and -45. Runs of up to 30 digits may
  // exceed an int, and the rest stay at three digits or fewer.
  void exponentDigits(std::string& s) {
    switch (below(6)) {
      case 0:
        digits(s, 30);
        break;
      case 1:
        s += std::to_string(290 + below(60));
        break;
      case 2:
        s += std::to_string(30 + below(25));
        break;
      default:
        digits(s, 3);
        break;
    }
  }

  void decimal(std::string& s) {
    if (chance(3)) s += pick("+-");
    blanks(s, 4);
    digits(s, digitBudget());
    if (chance(2)) s += '.';
    digits(s, digitBudget());
    // Usually a second point, which tests where the number ends; when the first was not drawn, it
    // is the only one, after all the digits.
    if (chance(12)) s += '.';
    if (chance(2)) {
      blanks(s, 4);
      s += pick("eEdD");
      blanks(s, 4);
      if (chance(2)) s += pick("+-");
      exponentDigits(s);
    }
    // Blanks may come before the mark, as they mean nothing in a decimal answer.
    mark(s, true);
  }

  void mark(std::string& s, bool blanksFirst) {
    if (!chance(3)) return;
    if (blanksFirst) blanks(s, 3);
    s += pick("!#%&");
  }

  // Decimals close to a midpoint between two floats, or to a midpoint between the doubles next to
  // it, where both roundings and the 18-digit cut decide the last bit.
  void nearTie(std::string& s) {
    // Any finite float below the largest, so the float above it is finite too.
    const std::uint32_t bits = static_cast<std::uint32_t>(random_()) & 0x7FFFFFFFu;
    // FLT_MAX, infinity and the NaN patterns all become 0x7F7FFFFE, the float just below FLT_MAX.
    const float f = std::bit_cast<float>(bits < 0x7F7FFFFFu ? bits : 0x7F7FFFFEu);
    // Exact: the midpoint of neighbouring floats needs one bit more than a float has, well within
    // a double. For f = 0 it is 2^-150.
    const double mid =
        (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
    long double target = mid;
    if (chance(2)) {
      const double side = chance(2) ? INFINITY : 0.0;
      // Halfway between two neighbouring doubles, which takes 54 bits, one more than a double
      // holds; hence the long double.
      target = (target + static_cast<long double>(std::nextafter(mid, side))) / 2;
    }
    char text[80];
    // Prints 15 to 24 significant digits, so the text falls on both sides of the 18-digit cut and
    // lands slightly above, slightly below or exactly on the tie.
    std::snprintf(text, sizeof text, "%.*Le", static_cast<int>(14 + below(10)), target);
    if (chance(2)) s += '-';
    for (const char* p = text; *p != '\0'; ++p) {
      s += *p;
      // The blank may fall anywhere, even between "e" and the exponent's sign, and must not change
      // the result.
      if (chance(20)) s += ' ';
    }
    mark(s, true);
  }

  void radix(std::string& s) {
    s += '&';
    // One in five goes without a letter and is read as octal.
    if (!chance(5)) s += pick("HhOo");
    if (chance(4)) s += pick("+-");
    // Mostly up to 8 digits, which in hexadecimal just fill 32 bits; one in five may have up to
    // 14, so that the upper bits have to be dropped.
    const std::uint64_t count = chance(5) ? below(15) : below(9);
    // Digits are drawn without regard to the radix, so many octal answers stop at an 8, 9 or
    // letter and end as a wrong form. 0, 7 and F are listed twice and come up more often.
    for (std::uint64_t i = 0; i < count; ++i) s += pick("0123456789abcdefABCDEF07F");
    // Blanks before the mark are rare here, because they make the answer a wrong form.
    mark(s, chance(10));
  }

  // The one source of all draws: adding, removing or reordering a draw changes the texts that
  // follow it.
  std::mt19937_64 random_;
};

TEST(ConvertAnswer, AgreesWithReferenceOnRandomAnswers) {
  // The fixed seed gives the same sequence of draws in each run, so a failure can be reproduced.
  AnswerGenerator generate(20240611);
  int failures = 0;
  // Stops after ten disagreements, since one fault in a conversion could otherwise print
  // thousands.
  for (int i = 0; i < 200000 && failures < 10; ++i) {
    const std::string text = generate.next();
    const ConvertedAnswer fast = convertAnswer(text);
    const ConvertedAnswer slow = reference::convertAnswerSlowly(text);
    // Values count only for accepted answers, and by their bits, so that -0 and +0 are told apart.
    const bool same = fast.outcome == slow.outcome &&
                      (fast.outcome != kAccepted || std::bit_cast<std::uint32_t>(fast.value) ==
                                                        std::bit_cast<std::uint32_t>(slow.value));
    if (!same) {
      ++failures;
      ADD_FAILURE() << shown(text) << ": " << name(fast.outcome) << " " << fast.value
                    << ", reference " << name(slow.outcome) << " " << slow.value;
    }
  }
}

}  // namespace
}  // namespace tonerom
