/*
 * Turns an answer's text into an outcome and a float. convertAnswerSlowly sends text that starts
 * with "&" to radixAnswer and the rest, stripped of blanks, to decimalAnswer. Decimal digits
 * become an exact fraction of two BigNat values in decimalMagnitude, nearestDouble rounds that to
 * a double, and fromDouble rounds again to a float, so two roundings take place. Both converters
 * test for a type mismatch before they look for leftover text, and a decimal overflow comes
 * between the two; changing that order changes results.
 */
#pragma once
// A slow second conversion of answers, kept apart from convertAnswer on purpose so the two can be
// checked against each other: blanks are dropped up front instead of skipped while scanning,
// decimals are valued exactly with big integers and rounded to a double by hand, and "&" digits go
// through a bit string instead of an accumulator.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/answer.h"

namespace tonerom::reference {

// Unsigned big integer, 32-bit limbs, least significant first, no zero limbs on top.
class BigNat {
 public:
  // Zero is the empty vector, which isZero, bitLength and compare rely on.
  explicit BigNat(std::uint32_t value = 0) {
    if (value != 0) limbs_.push_back(value);
  }

  bool isZero() const { return limbs_.empty(); }

  // Position of the highest set bit, counted from 1: 5 gives 3, and 2^32 (limbs 0, 1) gives 32 + 1
  // = 33.
  int bitLength() const {
    if (limbs_.empty()) return 0;
    int bits = 32 * static_cast<int>(limbs_.size() - 1);
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  // On zero the loop does not run and the addend becomes the first limb, so a number can be built
  // digit by digit from zero. The product plus carry stays below 2^64 even with all values at 2^32
  // - 1.
  void multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    trim();
  }

  void shiftLeft(int bits) {
    if (isZero() || bits == 0) return;
    const int whole = bits / 32;
    const int part = bits % 32;
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(whole), 0u);
    // With part 0 the shift by 32 - part would be a shift by the full width, which is undefined.
    if (part != 0) {
      std::uint32_t carry = 0;
      for (auto& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
  }

  void shiftRightOne() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0u;
      limbs_[i] = (limbs_[i] >> 1) | (next << 31);
    }
    trim();
  }

  // Requires *this >= other.
  void subtract(const BigNat& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t d = std::int64_t{limbs_[i]} - borrow;
      if (i < other.limbs_.size()) d -= other.limbs_[i];
      // A negative digit borrows 2^32 from the next limb: for 2^32 - 1, the low limb 0 - 1 becomes
      // 0xFFFFFFFF and the upper 1 - 1 becomes 0, which trim removes.
      borrow = d < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    trim();
  }

  friend int compare(const BigNat& a, const BigNat& b) {
    // More limbs mean a larger number only because no zero limbs stay on top.
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

inline BigNat shifted(BigNat n, int bits) {
  n.shiftLeft(bits);
  return n;
}

inline BigNat timesPowerOfTen(BigNat n, int exponent) {
  // 10^9 is the largest power of ten that fits one 32-bit factor.
  for (; exponent >= 9; exponent -= 9) n.multiplyAdd(1000000000, 0);
  for (; exponent > 0; --exponent) n.multiplyAdd(10, 0);
  return n;
}

// The double nearest to p / q (both non-zero), ties to even; infinity past the largest double.
inline double nearestDouble(BigNat p, BigNat q) {
  // 2^b <= p/q < 2^(b+1)
  int b = p.bitLength() - q.bitLength();
  // The bit lengths fix the exponent to within one, and this comparison settles it. For 5/3 the
  // lengths 3 and 2 give b = 1; 5 < 6, so b drops to 0 and 1 <= 5/3 < 2 holds. The side to shift
  // depends on the sign of b, as shiftLeft takes no negative count.
  const bool atLeast = b >= 0 ? compare(p, shifted(q, b)) >= 0 : compare(shifted(p, -b), q) >= 0;
  if (!atLeast) --b;
  if (b > 1023) return INFINITY;
  // The floor of -1074 leaves subnormal results fewer mantissa bits, so they too are rounded just
  // once here.
  const int unit = b - 52 > -1074 ? b - 52 : -1074;  // exponent of the last mantissa bit
  if (unit >= 0) {
    q.shiftLeft(unit);
  } else {
    p.shiftLeft(-unit);
  }
  // Long division, one quotient bit at a time; the quotient has at most 53 bits.
  std::uint64_t m = 0;
  // The scaled quotient is below 2^53, so starting at bit 54 misses nothing. At i = 0 part is q
  // itself, and p ends as the remainder.
  BigNat part = shifted(q, 54);
  for (int i = 54; i >= 0; --i, part.shiftRightOne()) {
    if (compare(p, part) >= 0) {
      p.subtract(part);
      m |= std::uint64_t{1} << i;
    }
  }
  const int half = compare(shifted(p, 1), q);  // remainder against half a unit
  // Rounding up may carry m to 2^53, which a double still holds exactly; at the top of the range
  // ldexp then gives infinity.
  if (half > 0 || (half == 0 && (m & 1) != 0)) ++m;
  return std::ldexp(static_cast<double>(m), unit);
}

inline ConvertedAnswer outcome(AnswerOutcome o) {
  return {o, 0.0f};
}

inline ConvertedAnswer fromDouble(double value) {
  // The limit is halfway between FLT_MAX and 2^128. The tie would round up to 2^128, so the limit
  // itself already overflows; infinity is caught here too.
  if (std::fabs(value) >= std::ldexp(1.0, 128) - std::ldexp(1.0, 103)) {
    return outcome(AnswerOutcome::Overflow);
  }
  return {AnswerOutcome::Accepted, static_cast<float>(value)};
}

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
inline bool isDecimalDigit(char c) {
  return '0' <= c && c <= '9';
}
inline bool isMark(char c) {
  return c == '!' || c == '#' || c == '%' || c == '&';
}

// Plain decimal digits (after an optional "-") that lie in [low, high].
inline bool integerIn(bool negative, std::string digits, long long low, long long high) {
  // No digits at all fail, while "000" is stripped to an empty string below and counts as 0.
  if (digits.empty()) return false;
  digits.erase(0, digits.find_first_not_of('0') == std::string::npos
                      ? digits.size()
                      : digits.find_first_not_of('0'));
  // Twelve digits fit a long long, so stoll cannot throw; longer numbers lie outside both ranges
  // the callers pass.
  if (digits.size() > 12) return false;
  long long value = digits.empty() ? 0 : std::stoll(digits);
  if (negative) value = -value;
  return low <= value && value <= high;
}

inline double decimalMagnitude(std::string digits, bool exponentNegative, std::string exponent,
                               int fractionLength) {
  const auto first = digits.find_first_not_of('0');
  digits.erase(0, first == std::string::npos ? digits.size() : first);
  // Only the first 18 significant digits keep their value. The rest become zeros instead of being
  // cut off, so the magnitude stays: 1234567890123456789 becomes 1234567890123456780.
  for (std::size_t i = 18; i < digits.size(); ++i) digits[i] = '0';
  const auto firstExp = exponent.find_first_not_of('0');
  exponent.erase(0, firstExp == std::string::npos ? exponent.size() : firstExp);
  // Decided by length alone, since stoi throws on a number too large for an int.
  if (exponent.size() > 7) return exponentNegative ? 0.0 : INFINITY;
  const int written = exponent.empty() ? 0 : std::stoi(exponent);
  // "3.5e2" arrives as digits 35 with one fraction digit: power = 2 - 1 = 1, thus 350.
  const int power = (exponentNegative ? -written : written) - fractionLength;
  const int length = static_cast<int>(digits.size());
  // value lies in [10^(length + power - 1), 10^(length + power))
  if (length + power - 1 > 308) return INFINITY;
  // Below 10^-325 the value is under half the smallest subnormal and rounds to zero. The two cuts
  // also bound the powers of ten built below.
  if (length + power < -324) return 0.0;
  BigNat n;
  for (const char c : digits) n.multiplyAdd(10, static_cast<std::uint32_t>(c - '0'));
  if (power >= 0) return nearestDouble(timesPowerOfTen(n, power), BigNat(1));
  return nearestDouble(n, timesPowerOfTen(BigNat(1), -power));
}

inline ConvertedAnswer decimalAnswer(const std::string& t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string whole, fraction;
  bool point = false;
  bool closed = false;  // by a second point without digits before it
  while (i < t.size()) {
    if (isDecimalDigit(t[i])) {
      (point ? fraction : whole) += t[i++];
    } else if (t[i] == '.' && !point) {
      point = true;
      ++i;
    } else if (t[i] == '.' && whole.empty() && fraction.empty()) {
      // ".." reads as zero, but closed bars an exponent, so "..E5" leaves "E5" over. In "1.." the
      // second point itself is left over.
      ++i;
      closed = true;
      break;
    } else {
      break;
    }
  }
  bool letter = false;
  bool exponentNegative = false;
  std::string exponent;
  if (!closed && i < t.size() && std::string_view("EeDd").find(t[i]) != std::string_view::npos) {
    letter = true;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exponentNegative = t[i++] == '-';
    while (i < t.size() && isDecimalDigit(t[i])) exponent += t[i++];
  }
  const char mark = i < t.size() && isMark(t[i]) ? t[i++] : '\0';
  const bool plain = !point && !letter;
  // A point or exponent letter is enough for a mismatch, whatever the value: "5.%" fails.
  if (mark == '%' && !(plain && integerIn(negative, whole, -32768, 32767))) {
    return outcome(AnswerOutcome::TypeMismatch);
  }
  if (mark == '&' && !(plain && integerIn(negative, whole, -2147483648LL, 2147483647LL))) {
    return outcome(AnswerOutcome::TypeMismatch);
  }
  ConvertedAnswer result{AnswerOutcome::Accepted, 0.0f};
  const std::string digits = whole + fraction;
  // All-zero or missing digits skip the conversion, so "-0" gives +0 and the size of the exponent
  // does not matter.
  if (digits.find_first_not_of('0') != std::string::npos) {
    const double m =
        decimalMagnitude(digits, exponentNegative, exponent, static_cast<int>(fraction.size()));
    result = fromDouble(negative ? -m : m);
    // Overflow returns before the leftover check: "1e39xyz" is an overflow, not a wrong form.
    if (result.outcome != AnswerOutcome::Accepted) return result;
  }
  if (i != t.size()) return outcome(AnswerOutcome::WrongForm);
  return result;
}

inline int radixDigit(char c) {
  if (isDecimalDigit(c)) return c - '0';
  if ('a' <= c && c <= 'f') return c - 'a' + 10;
  if ('A' <= c && c <= 'F') return c - 'A' + 10;
  // Larger than any radix used here, so it ends the digit loop.
  return 99;
}

// s is the text after the "&".
inline ConvertedAnswer radixAnswer(std::string_view s) {
  std::size_t i = 0;
  int bitsPerDigit = 3;
  if (i < s.size() && (s[i] == 'H' || s[i] == 'h')) {
    bitsPerDigit = 4;
    ++i;
  } else if (i < s.size() && (s[i] == 'O' || s[i] == 'o')) {
    ++i;
  }
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string bits;  // most significant first
  bool anyDigit = false;
  while (i < s.size() && radixDigit(s[i]) < (1 << bitsPerDigit)) {
    const int d = radixDigit(s[i++]);
    for (int b = bitsPerDigit - 1; b >= 0; --b) bits += ((d >> b) & 1) ? '1' : '0';
    anyDigit = true;
  }
  // The mark has to follow the digits directly: in "&H10 %" the blank hides it, and "%" is left
  // over.
  const char mark = i < s.size() && isMark(s[i]) ? s[i++] : '\0';
  while (i < s.size() && isBlank(s[i])) ++i;

  // Only the low 32 bits of the digits count.
  if (bits.size() > 32) bits.erase(0, bits.size() - 32);
  long long digits = 0;
  for (const char b : bits) digits = digits * 2 + (b - '0');
  const long long signedDigits = negative ? -digits : digits;
  // Wraps into 0 to 2^32 - 1: -16 becomes 4294967280, which is read back as -16 below.
  const long long pattern = ((signedDigits % 4294967296LL) + 4294967296LL) % 4294967296LL;
  long long value = 0;
  // Patterns of up to 16 bits are read as signed 16-bit numbers unless "&" is given: &HFFFF is -1,
  // &HFFFF& is 65535.
  if (mark != '&' && pattern < 65536) {
    value = pattern >= 32768 ? pattern - 65536 : pattern;
  } else {
    value = pattern >= 2147483648LL ? pattern - 4294967296LL : pattern;
  }
  if (mark == '%' && !(anyDigit && -32768 <= value && value <= 32767)) {
    return outcome(AnswerOutcome::TypeMismatch);
  }
  // Tests the number before wrapping, unlike "%" above: &HFFFFFFFF& is 4294967295 and fails, while
  // &HFFFF% has wrapped to -1 and passes.
  if (mark == '&' && !(anyDigit && -2147483648LL <= signedDigits && signedDigits <= 2147483647LL)) {
    return outcome(AnswerOutcome::TypeMismatch);
  }
  if (i != s.size()) return outcome(AnswerOutcome::WrongForm);
  return {AnswerOutcome::Accepted, static_cast<float>(static_cast<double>(value))};
}

inline ConvertedAnswer convertAnswerSlowly(std::string_view answer) {
  std::size_t i = 0;
  while (i < answer.size() && isBlank(answer[i])) ++i;
  // A sign before the "&" keeps the text out of here: "-&H10" goes to decimalAnswer, where "&" is
  // a mark without digits.
  if (i < answer.size() && answer[i] == '&') return radixAnswer(answer.substr(i + 1));
  // Blanks mean nothing anywhere in a decimal answer: inside the number, before the mark, at the
  // end. So drop them all.
  std::string packed;
  for (const char c : answer.substr(i)) {
    if (!isBlank(c)) packed += c;
  }
  return decimalAnswer(packed);
}

}  // namespace tonerom::reference
