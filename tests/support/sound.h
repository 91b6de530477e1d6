// Sound sources made by sox for the tests, and the level of one frequency in 8-bit samples.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tonerom::testing {

// True when sox can be run; the tests that need it skip otherwise.
bool haveSox();

// Runs `sox ARGS` (words split at blanks) with its messages discarded; true on success.
bool runSox(const std::string& arguments);

// The amplitude of `frequency` in 8-bit unsigned samples at `rate`, in steps from 128: a Hann
// window over all of them and one bin of the transform, so that a full-scale sine gives 127.
double amplitudeAt(std::span<const unsigned char> samples, double rate, double frequency);

// 20 log10(a / b).
double decibels(double a, double b);

}  // namespace tonerom::testing
