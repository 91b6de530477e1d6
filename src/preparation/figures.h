// Durations and counts as the summaries give them, so that two figures never read alike while
// they differ.
#pragma once

#include <cstdint>
#include <string>

namespace tonerom {

// "16.379 s": `frames` at `rate`, in whole milliseconds; "an unknown length" where either is not
// known (a negative count, a rate of 0).
std::string secondsText(std::int64_t frames, std::uint32_t rate);

// What was kept of a whole: "16.379 s of 20.000 s", both as durations. Where these would read
// alike but the whole is longer, the samples at `rate`, the whole's rounded away from the kept
// count so that the difference shows: "131028 of 131029 samples (6.756 s)".
std::string keptOfWhole(std::int64_t kept, std::uint32_t rate, std::int64_t wholeFrames,
                        std::uint32_t wholeRate);

}  // namespace tonerom
