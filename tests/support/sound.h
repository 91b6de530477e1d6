// Sound sources made by sox for the tests, and the level of one frequency in 8-bit samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tonerom::testing {

// True when sox can be run.
bool haveSox();

// In a test or its SetUp: without sox the test fails where CI runs it, which installs sox, and
// is skipped elsewhere.
#define TONEROM_NEEDS_SOX()                                             \
  do {                                                                  \
    if (!::tonerom::testing::haveSox()) {                               \
      if (std::getenv("CI")) FAIL() << "sox is missing (package sox)";  \
      GTEST_SKIP() << "sox is missing: install the Debian package sox"; \
    }                                                                   \
  } while (false)

// Runs `sox ARGS` (words split at blanks) with its messages discarded; true on success.
bool runSox(const std::string& arguments);

// The amplitude of `frequency` in 8-bit unsigned samples at `rate`, in steps from 128: a Hann
// window over all of them and one bin of the transform, so that a full-scale sine gives 127.
double amplitudeAt(std::span<const unsigned char> samples, double rate, double frequency);

// 20 log10(a / b).
double decibels(double a, double b);

}  // namespace tonerom::testing
