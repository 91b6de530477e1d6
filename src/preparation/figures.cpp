#include "preparation/figures.h"

#include <cstdio>

namespace tonerom {

std::string secondsText(std::int64_t frames, std::uint32_t rate) {
  if (rate == 0 || frames < 0) return "an unknown length";
  // Split, so that no count of frames overflows on its way to milliseconds.
  const std::int64_t millis = frames / rate * 1000 + ((frames % rate) * 1000 + rate / 2) / rate;
  char text[32];
  (void)std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(millis / 1000),
                      static_cast<long long>(millis % 1000));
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
