// Sound sources made by sox for the tests, the fixture of the tests that run --prepare on them,
// and the level of one frequency in 8-bit samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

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

// sox's arguments with the file's path where '@' stands: "-n -r 8000 @ synth 1 sine 440".
std::string soxArguments(const std::string& arguments, const std::string& path);

// --prepare through the built tool: a directory to run in, one for sources, and the fixture's
// own source, made by sox in SetUp from the arguments the fixture gives (none for no source).
class SoundSourceTest : public ::testing::Test {
 protected:
  explicit SoundSourceTest(std::string name = {}, std::string arguments = {})
      : name_(std::move(name)), arguments_(std::move(arguments)) {}

  void SetUp() override {
    TONEROM_NEEDS_SOX();
    if (name_.empty()) return;
    source_ = (sources_ / name_).string();
    ASSERT_TRUE(runSox(soxArguments(arguments_, source_))) << arguments_;
  }

  // A further source, made by sox from `arguments`; its path.
  std::string make(const std::string& name, const std::string& arguments) const {
    std::string path = (sources_ / name).string();
    EXPECT_TRUE(runSox(soxArguments(arguments, path))) << name;
    return path;
  }

  // The built tool with `arguments`, in dir_.
  RunResult run(const std::vector<std::string>& arguments, RunOptions options = {}) const {
    options.arguments = arguments;
    return runTonerom(dir_.path(), options);
  }

  TempDir dir_;
  TempDir sources_;
  std::string source_;

 private:
  std::string name_;
  std::string arguments_;
};

// The amplitude of `frequency` in 8-bit unsigned samples at `rate`, in steps from 128: a Hann
// window over all of them and one bin of the transform, so that a full-scale sine gives 127.
double amplitudeAt(std::span<const unsigned char> samples, double rate, double frequency);

// 20 log10(a / b).
double decibels(double a, double b);

}  // namespace tonerom::testing
