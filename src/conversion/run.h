// The conversion of the first 131072 input positions into the sixteen block listings.
#pragma once

#include "runtime/sample_file.h"

namespace tonerom {

inline constexpr std::int32_t kPositionsPerRun = 131072;

// Keeps the byte at position p when low <= p <= high, compared on the exact float values, and
// writes 128 in its place otherwise. Every position is read, whatever the window. Returns
// after the sixteenth progress line; a failure ends the run inside the failing operation.
void runConversion(SampleFile& input, float low, float high);

}  // namespace tonerom
