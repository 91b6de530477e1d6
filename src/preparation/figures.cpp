#include "preparation/figures.h"

#include <cstdio>

namespace tonerom {

std::string secondsText(std::int64_t frames, std::uint32_t rate) {
  if (rate == 0 || frames < 0) return "an unknown length";
  // Whole seconds apart from the rest: a count near the limit, which a decoder may claim, would
  // overflow as milliseconds. Only the rest is scaled, and it stays below the rate.
  std::int64_t seconds = frames / rate;
  std::int64_t millis = ((frames % rate) * 1000 + rate / 2) / rate;
  // Rounded up to the next second; only at a rate of 2 or more, where the seconds are far
  // below the limit.
  if (millis == 1000) {
    ++seconds;
    millis = 0;
  }
  // Room for any two figures of their type, which is what the compiler checks against.
  char text[48];
  (void)std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(seconds),
                      static_cast<long long>(millis));
  return text;
}

std::string keptOfWhole(std::int64_t kept, std::uint32_t rate, std::int64_t wholeFrames,
                        std::uint32_t wholeRate) {
  const std::string keptText = secondsText(kept, rate);
  const std::string wholeText = secondsText(wholeFrames, wholeRate);
  if (keptText != wholeText || rate == 0 || wholeRate == 0 || kept < 0 || wholeFrames < 0) {
    return keptText + " of " + wholeText;
  }
  // Both lie within a millisecond of a run's length here, so the products stay far from the
  // limits. Compared exactly: kept / rate against wholeFrames / wholeRate.
  const std::int64_t scaled = wholeFrames * rate;
  if (kept * wholeRate == scaled) return keptText + " of " + wholeText;
  // Rounded away from the kept count, which it differs from.
  const std::int64_t whole =
      scaled > kept * wholeRate ? (scaled + wholeRate - 1) / wholeRate : scaled / wholeRate;
  return std::to_string(kept) + " of " + std::to_string(whole) + " samples (" + keptText + ")";
}

}  // namespace tonerom
