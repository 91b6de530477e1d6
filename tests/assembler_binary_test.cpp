// Real assemblers read our listings: each block assembles to the windowed bytes of the input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "support/expected_output.h"
#include "support/host.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

// Runs the program once per assembler on random bytes, then hands its sixteen listings to that
// assembler and compares each binary with a block computed here from the input and the two bounds.
// The parameter carries both the program to look for and the function that builds its command
// line, so another assembler needs only one more entry in the instantiation at the end. The
// listings, the binaries and the log share one temporary directory per test.
struct Assembler {
  const char* program;
  const char* package;  // the Debian package that installs it
  // The command that assembles `source` into the raw bytes of `output`.
  std::string (*command)(const std::string& source, const std::string& output);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Assembler; without it a failure would show the parameter as raw bytes.
void PrintTo(const Assembler& assembler, std::ostream* out) {
  *out << assembler.program;
}

class AssemblerReadsListings : public ::testing::TestWithParam<Assembler> {};

TEST_P(AssemblerReadsListings, EveryBlockAssemblesToTheWindowedInput) {
  const Assembler& assembler = GetParam();
  REQUIRE_PROGRAM(assembler.program, assembler.package);

  TempDir dir;
  // The fixed seed gives the same input on every run, so a failure can be repeated.
  std::mt19937 random(20240611);
  std::string input(kPositions, '\0');
  for (char& byte : input) byte = static_cast<char>(random() & 0xFF);
  dir.write("working.wav", input);
  // Both bounds fall inside a block, so that blocks hold kept and filled bytes side by side.
  const auto run = runTonerom(dir.path(), "1000.5\r\n120000\r\n");
  ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;

  for (int block = 0; block < 16; ++block) {
    const std::string name = listingName(block);
    const std::string output = "block" + std::to_string(block) + ".bin";
    // The cd lets the assembler take bare file names. The log is overwritten for each block, so a
    // failure shows only the output of the command that failed.
    const std::string command = "cd '" + dir.path().string() + "' && " +
                                assembler.command(name, output) + " >assembler.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << dir.read("assembler.log");

    std::string expected(kPositionsPerBlock, '\0');
    for (int i = 0; i < kPositionsPerBlock; ++i) {
      // Positions count from 1 while input is indexed from 0. With a low bound of 1000.5, i = 999
      // in block 0 is position 1000 and becomes 128, and i = 1000 is position 1001 and keeps
      // input[1000].
      const int position = block * kPositionsPerBlock + i + 1;
      const bool kept = position >= 1001 && position <= 120000;
      expected[i] = kept ? input[position - 1] : static_cast<char>(128);
    }
    const std::string bytes = dir.read(output);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kPositionsPerBlock)) << name;
    // Comparing to a bool keeps a mismatch from printing the whole block of raw bytes.
    EXPECT_TRUE(bytes == expected) << name << " does not assemble to its block";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Assembler, AssemblerReadsListings,
    ::testing::Values(Assembler{"pasmo", "pasmo",
                                [](const std::string& source, const std::string& output) {
                                  return "pasmo --bin " + source + " " + output;
                                }},
                      Assembler{"z80asm", "z80asm",
                                [](const std::string& source, const std::string& output) {
                                  return "z80asm -i " + source + " -o " + output;
                                }}),
    [](const ::testing::TestParamInfo<Assembler>& info) { return info.param.program; });

}  // namespace
}  // namespace tonerom::testing
