#include "preparation/figures.h"

#include <gtest/gtest.h>

namespace tonerom {
namespace {

TEST(SecondsText, RoundsToWholeMilliseconds) {
  EXPECT_EQ(secondsText(131028, 8000), "16.379 s");
  EXPECT_EQ(secondsText(2646000, 44100), "60.000 s");
  EXPECT_EQ(secondsText(1, 2000), "0.001 s");  // half a millisecond rounds up
  EXPECT_EQ(secondsText(0, 8000), "0.000 s");
  EXPECT_EQ(secondsText(-1, 8000), "an unknown length");
  EXPECT_EQ(secondsText(10, 0), "an unknown length");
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
