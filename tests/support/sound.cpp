/*
 * Makes test sounds by running sox through the shell, and measures one tone in the samples by
 * correlating them with a cosine and a sine.
 */
#include "support/sound.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace tonerom::testing {

bool haveSox() {
  // The static keeps the first answer, so sox is started for this check once per process.
  static const bool found = std::system("sox --version >/dev/null 2>&1") == 0;
  return found;
}

bool runSox(const std::string& arguments) {
  const std::string command = "sox " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string soxArguments(const std::string& arguments, const std::string& path) {
  // Only the first '@' is replaced, and the arguments must contain one.
  const std::size_t at = arguments.find('@');
  return arguments.substr(0, at) + path + arguments.substr(at + 1);
}

double amplitudeAt(std::span<const unsigned char> samples, double rate, double frequency) {
  const double count = static_cast<double>(samples.size());
  double re = 0;
  double im = 0;
  double windowSum = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double n = static_cast<double>(i);
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / count);
    const double value = (static_cast<double>(samples[i]) - 128.0) * window;
    const double phase = 2 * std::numbers::pi * frequency * n / rate;
    re += value * std::cos(phase);
    im -= value * std::sin(phase);
    windowSum += window;
  }
  // A sine of amplitude A correlates to about A * windowSum / 2, hence the 2; empty samples give 0
  // / 0, NaN.
  return 2 * std::hypot(re, im) / windowSum;
}

double decibels(double a, double b) {
  return 20 * std::log10(a / b);
}

}  // namespace tonerom::testing
