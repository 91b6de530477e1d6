#include "console/answer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tonerom {
namespace {

constexpr std::size_t kSignificantDigits = 18;

// A written exponent beyond this has long over- or underflowed whatever the digits; clamping
// keeps "1e99999999999999999999" from overflowing the accumulator.
constexpr int kExponentClamp = 100000;

// Decimal values whose leading digit lies further out than this are settled without parsing:
// doubles span about 10^-324 to 10^308.
constexpr int kLeadLimit = 400;

// 2^128 - 2^103: the smallest double that rounds to infinity as a float.
constexpr double kFloatOverflow = 0x1.ffffffp127;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isTypeMark(char c) {
  return c == '!' || c == '#' || c == '%' || c == '&';
}
bool isExponentLetter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }
  // At the end this gives NUL, which continues no number; a NUL in the text does neither.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  void advance() { ++pos_; }

  void skipBlanks() {
    while (!atEnd() && isBlank(text_[pos_])) ++pos_;
  }

  // Takes a leading "+" or "-"; true for "-".
  bool takeSign() {
    const char c = peek();
    if (c != '+' && c != '-') return false;
    advance();
    return c == '-';
  }

  char takeTypeMark() {
    const char c = peek();
    if (!isTypeMark(c)) return '\0';
    advance();
    return c;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

ConvertedAnswer accepted(float value) {
  return {AnswerOutcome::Accepted, value};
}
ConvertedAnswer refused(AnswerOutcome outcome) {
  return {outcome, 0.0f};
}

ConvertedAnswer fromDouble(double value) {
  if (std::fabs(value) >= kFloatOverflow) return refused(AnswerOutcome::Overflow);
  return accepted(static_cast<float>(value));
}

// ---- decimal numbers ----

struct Decimal {
  bool negative = false;
  bool anyDigit = false;  // a mantissa digit, leading zeros included
  bool point = false;
  bool exponentLetter = false;
  std::string significant;   // the digits that count: no leading zeros, at most 18
  int significantCount = 0;  // also those past the 18th, which count as zeros
  int scale = 0;             // value = significant * 10^(scale + exponent)
  int exponent = 0;          // as written, clamped
};

void addMantissaDigit(Decimal& d, char c) {
  d.anyDigit = true;
  if (c == '0' && d.significant.empty()) {
    if (d.point) --d.scale;
    return;
  }
  ++d.significantCount;
  if (d.significant.size() < kSignificantDigits) {
    d.significant += c;
    if (d.point) --d.scale;
  } else if (!d.point) {
    ++d.scale;  // a dropped digit before the point still makes the number ten times larger
  }
}

// Returns false when a second point without digits before it has ended the number.
bool scanMantissa(Scanner& in, Decimal& d) {
  for (;;) {
    in.skipBlanks();
    const char c = in.peek();
    if (isDigit(c)) {
      addMantissaDigit(d, c);
    } else if (c == '.' && !d.point) {
      d.point = true;
    } else if (c == '.' && !d.anyDigit) {
      in.advance();
      return false;
    } else {
      return true;
    }
    in.advance();
  }
}

void scanExponent(Scanner& in, Decimal& d) {
  if (!isExponentLetter(in.peek())) return;
  d.exponentLetter = true;
  in.advance();
  in.skipBlanks();
  const bool negative = in.takeSign();
  for (;;) {
    in.skipBlanks();
    const char c = in.peek();
    if (!isDigit(c)) break;
    d.exponent = std::min(d.exponent * 10 + (c - '0'), kExponentClamp);
    in.advance();
  }
  if (negative) d.exponent = -d.exponent;
}

Decimal scanDecimal(Scanner& in) {
  Decimal d;
  d.negative = in.takeSign();
  if (scanMantissa(in, d)) scanExponent(in, d);
  return d;
}

// "%" and "&" want plain digits whose value lies in [low, high].
bool fitsInteger(const Decimal& d, std::int64_t low, std::int64_t high) {
  if (!d.anyDigit || d.point || d.exponentLetter) return false;
  if (d.significantCount > 10) return false;  // outside every 32-bit range
  std::int64_t value = 0;
  for (const char c : d.significant) value = value * 10 + (c - '0');
  if (d.negative) value = -value;
  return low <= value && value <= high;
}

double decimalMagnitude(const Decimal& d) {
  const int power = d.scale + d.exponent;
  const int lead = power + static_cast<int>(d.significant.size());
  if (lead > kLeadLimit) return std::numeric_limits<double>::infinity();
  if (lead < -kLeadLimit) return 0.0;
  const std::string text = d.significant + 'e' + std::to_string(power);
  double magnitude = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude,
                                      std::chars_format::scientific);
  if (result.ec == std::errc::result_out_of_range) {
    return lead > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return magnitude;
}

ConvertedAnswer readDecimal(Scanner& in) {
  const Decimal d = scanDecimal(in);
  in.skipBlanks();
  const char mark = in.takeTypeMark();
  if (mark == '%' && !fitsInteger(d, -32768, 32767)) return refused(AnswerOutcome::TypeMismatch);
  if (mark == '&' && !fitsInteger(d, INT32_MIN, INT32_MAX)) {
    return refused(AnswerOutcome::TypeMismatch);
  }
  // No digit before the exponent, or only zeros: +0, whatever sign or exponent was written.
  if (d.significant.empty()) return accepted(0.0f);
  const double magnitude = decimalMagnitude(d);
  return fromDouble(d.negative ? -magnitude : magnitude);
}

// ---- "&H" and "&O" numbers ----

int digitValue(char c, unsigned base) {
  int value = -1;
  if (isDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

unsigned scanBase(Scanner& in) {
  const char c = in.peek();
  if (c == 'H' || c == 'h') {
    in.advance();
    return 16;
  }
  if (c == 'O' || c == 'o') in.advance();
  return 8;  // any other character is already the number's own
}

ConvertedAnswer readRadix(Scanner& in) {
  in.advance();  // the "&"
  const unsigned base = scanBase(in);
  const bool negative = in.takeSign();
  bool anyDigit = false;
  // Digits worth more than 32 bits keep only their low 32 bits, as if the higher ones had not
  // been typed; the type marks then judge that value too. Unsigned arithmetic wraps to exactly
  // that, as both bases are powers of two.
  std::uint32_t digits = 0;
  for (int v = digitValue(in.peek(), base); v >= 0; v = digitValue(in.peek(), base)) {
    digits = digits * base + static_cast<std::uint32_t>(v);
    anyDigit = true;
    in.advance();
  }
  const char mark = in.takeTypeMark();  // no blanks allowed before it here

  const std::uint32_t bits = negative ? 0u - digits : digits;
  // Up to 0xFFFF the pattern is a 16-bit one, unless "&" asks for 32 bits.
  const std::int32_t value = bits <= 0xFFFF && mark != '&' ? static_cast<std::int16_t>(bits)
                                                           : static_cast<std::int32_t>(bits);

  const bool fitsLong = negative ? digits <= 0x80000000u : digits <= 0x7FFFFFFFu;
  const bool fitsShort = value >= -32768 && value <= 32767;
  if (mark == '%' && !(anyDigit && fitsShort)) return refused(AnswerOutcome::TypeMismatch);
  if (mark == '&' && !(anyDigit && fitsLong)) return refused(AnswerOutcome::TypeMismatch);
  return accepted(static_cast<float>(value));
}

}  // namespace

ConvertedAnswer convertAnswer(std::string_view answer) {
  Scanner in(answer);
  in.skipBlanks();
  const ConvertedAnswer number = in.peek() == '&' ? readRadix(in) : readDecimal(in);
  if (number.outcome != AnswerOutcome::Accepted) return number;
  in.skipBlanks();
  if (!in.atEnd()) return refused(AnswerOutcome::WrongForm);
  return number;
}

std::string longFormOf(std::string_view answer) {
  const std::size_t first = answer.find_first_not_of(" \t\n");
  if (first == std::string_view::npos || answer[first] != '&') return {};
  std::string_view form = answer.substr(first, answer.find_last_not_of(" \t\n") + 1 - first);
  const ConvertedAnswer read = convertAnswer(form);
  if (read.outcome != AnswerOutcome::Accepted || read.value >= 0) return {};
  if (isTypeMark(form.back())) form.remove_suffix(1);
  std::string longForm(form);
  longForm += '&';
  // Only where the 16 bits were the whole of it: "&H-1" is a 32-bit pattern already.
  const ConvertedAnswer wide = convertAnswer(longForm);
  if (wide.outcome != AnswerOutcome::Accepted || wide.value != read.value + 65536.0f) return {};
  return longForm;
}

}  // namespace tonerom
