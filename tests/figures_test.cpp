#include "preparation/figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tonerom {
namespace {

TEST(SecondsText, RoundsToWholeMilliseconds) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t frames;
    std::uint32_t rate;
    const char* text;
  } kCases[] = {
      {131028, 8000, "16.379 s"},
      {2646000, 44100, "60.000 s"},
      {1, 2000, "0.001 s"},  // half a millisecond rounds up
      {0, 8000, "0.000 s"},
      {-1, 8000, "an unknown length"},
      {10, 0, "an unknown length"},
      // Rounding up carries into the seconds.
      {7999, 8000, "1.000 s"},
      {15999, 8000, "2.000 s"},
      // Counts near the limit, as a decoder may claim them, still read exactly.
      {kMost, 1, "9223372036854775807.000 s"},
      {kMost, 1000, "9223372036854775.807 s"},
      {kMost, 4294967295U, "2147483648.500 s"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(secondsText(c.frames, c.rate), c.text) << c.frames << " at " << c.rate;
  }
}

TEST(KeptOfWhole, ShowsTheSamplesWhereTheDurationsWouldReadAlike) {
  struct Case {
    std::int64_t kept;
    std::uint32_t rate;
    std::int64_t whole;
    std::uint32_t wholeRate;
    const char* text;
  };
  const Case cases[] = {
      {131028, 8000, 2646000, 44100, "16.379 s of 60.000 s"},
      // 6.756 s at 44.1 kHz kept at 19394 Hz: one sample short.
      {131028, 19394, 297946, 44100, "131028 of 131029 samples (6.756 s)"},
      // Less than a sample longer at the kept rate still counts as one more.
      {8000, 8000, 44101, 44100, "8000 of 8001 samples (1.000 s)"},
      {8000, 8000, 44100, 44100, "1.000 s of 1.000 s"},  // all of it: nothing to show
      {8000, 8000, 44099, 44100, "8000 of 7999 samples (1.000 s)"},
      {131028, 8000, -1, 44100, "16.379 s of an unknown length"},
      {131028, 96000, 9'000'000'000'000'000'000, 96000, "1.365 s of 93750000000000.000 s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keptOfWhole(c.kept, c.rate, c.whole, c.wholeRate), c.text) << c.text;
  }
}

}  // namespace
}  // namespace tonerom
