// Real assemblers read our listings: each block assembles to the windowed bytes of the input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

constexpr int kPositions = 131072;
constexpr int kBlockSize = 8192;

struct Assembler {
  const char* program;
  const char* package;  // the Debian package that installs it
  // The command that assembles `source` into the raw bytes of `output`.
  std::string (*command)(const std::string& source, const std::string& output);
};

void PrintTo(const Assembler& assembler, std::ostream* out) {
  *out << assembler.program;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    if (::access((std::filesystem::path(directory) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

class AssemblerReadsListings : public ::testing::TestWithParam<Assembler> {};

TEST_P(AssemblerReadsListings, EveryBlockAssemblesToTheWindowedInput) {
  const Assembler& assembler = GetParam();
  if (!onPath(assembler.program)) {
    if (std::getenv("CI"))
      FAIL() << assembler.program << " is missing: install " << assembler.package;
    GTEST_SKIP() << assembler.program << " is missing: install the package " << assembler.package;
  }

  TempDir dir;
  std::mt19937 random(20240611);
  std::string input(kPositions, '\0');
  for (char& byte : input) byte = static_cast<char>(random() & 0xFF);
  dir.write("working.wav", input);
  // Both bounds fall inside a block, so that blocks hold kept and filled bytes side by side.
  const auto run = runTonerom(dir.path(), "1000.5\r\n120000\r\n");
  ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;

  for (int block = 0; block < 16; ++block) {
    const std::string name = "blck_" + std::string(1, "0123456789ABCDEF"[block]) + ".asm";
    const std::string output = "block" + std::to_string(block) + ".bin";
    const std::string command = "cd '" + dir.path().string() + "' && " +
                                assembler.command(name, output) + " >assembler.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << dir.read("assembler.log");

    std::string expected(kBlockSize, '\0');
    for (int i = 0; i < kBlockSize; ++i) {
      const int position = block * kBlockSize + i + 1;
      const bool kept = position >= 1001 && position <= 120000;
      expected[i] = kept ? input[position - 1] : static_cast<char>(128);
    }
    const std::string bytes = dir.read(output);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kBlockSize)) << name;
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
