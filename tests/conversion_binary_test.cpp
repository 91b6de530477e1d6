// The block conversion through the built binary: the listings it leaves, the progress lines and
// the window rule. What a failure leaves behind is in faults_binary_test.cpp.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/run_binary.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

// What follows the prompts and their answers.
std::string afterPrompts(const std::string& output) {
  // Everything before the first "block " is dropped. Output that never reached a progress line
  // gives an empty string, so a comparison with progressLines fails, and the test with killed runs
  // sees no listing as finished.
  const auto start = output.find("block ");
  return start == std::string::npos ? "" : output.substr(start);
}

// Byte p of the input is (p - 1) mod 256.
std::string countingInput(std::size_t size) {
  std::string bytes(size, '\0');
  // Index i is position i + 1, which gives the values expected below: position 5 holds 4, and
  // position 8200 holds 8199 % 256 = 7.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// The first line where the listing differs, for a readable failure.
std::string firstDifference(const std::string& actual, const std::string& expected) {
  // Stops at the first unequal byte, or at the end of the shorter text when one is a beginning of
  // the other.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // The search starts one byte before the difference, so when the differing byte is itself a line
  // end, the line it closes is shown and not the next one.
  const std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
  // Both texts are equal up to the difference, so this start of line, found in the expected text,
  // is valid in the actual one too.
  const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
  return "at byte " + std::to_string(at) +
         "\n  expected: " + expected.substr(from, expected.find('\n', from) - from) +
         "\n  actual:   " + actual.substr(from, actual.find('\n', from) - from);
}

// Takes the values of all positions, not just this block's. A missing file ends only this helper,
// so the caller goes on to its next block. The texts are compared inside EXPECT_TRUE so that a
// failure prints one line of each and not two whole listings.
void expectListing(const TempDir& dir, int block, const std::vector<int>& values) {
  const std::string name = listingName(block);
  ASSERT_TRUE(dir.exists(name)) << name;
  const std::string actual = dir.read(name);
  const std::string expected = expectedListing(values, block);
  EXPECT_TRUE(actual == expected) << name << " " << firstDifference(actual, expected);
}

void expectListings(const TempDir& dir, const std::vector<int>& values) {
  for (int block = 0; block < 16; ++block) expectListing(dir, block, values);
}

// The low bound comes first, as the program asks for it, and each answer ends with CR LF.
std::string answers(const std::string& low, const std::string& high) {
  return low + "\r\n" + high + "\r\n";
}

// The worked example: one run, looked at from several sides.
class ConversionWorkedExample : public ::testing::Test {
 protected:
  // Runs once for the whole suite: 20000 input bytes with the window 5 to 8200. The tests share
  // this directory and result, so they must only read them; a test that wrote here would change
  // what the others see.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    dir_->write("working.wav", countingInput(20000));
    run_ = new RunResult(runTonerom(dir_->path(), answers("5", "8200")));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
  }

  // Splits at CR LF only, so a lone CR or LF stays inside its line and spoils the comparison. A
  // text that ends with CR LF adds no empty last element: ORG, 512 DB lines and END give 514.
  static std::vector<std::string> lines(int block) {
    const std::string text = dir_->read(listingName(block));
    std::vector<std::string> result;
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find("\r\n", from);
      if (end == std::string::npos) {
        result.push_back(text.substr(from));  // unterminated: shows up as a wrong last line
        break;
      }
      result.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    return result;
  }

  // Static because GoogleTest makes a new fixture object for each test, while the run has to
  // outlive them all.
  static TempDir* dir_;
  static RunResult* run_;
};

TempDir* ConversionWorkedExample::dir_ = nullptr;
RunResult* ConversionWorkedExample::run_ = nullptr;

TEST_F(ConversionWorkedExample, EndsNormallyAfterTheSixteenthProgressLine) {
  EXPECT_EQ(run_->exit, (Exit{0, 0}));
  EXPECT_EQ(run_->output.rfind("low = ", 0), 0u) << run_->output;
  // Compared whole, so a missing line, a repeated one or text after the sixteenth fails.
  EXPECT_EQ(afterPrompts(run_->output), progressLines(1, 16)) << run_->output;
}

TEST_F(ConversionWorkedExample, FirstBlocksHoldTheWindow) {
  const auto block0 = lines(0);
  // An assertion, as the lines below are indexed up to 513 and a shorter listing would be read
  // past its end.
  ASSERT_EQ(block0.size(), 514u);
  EXPECT_EQ(block0[0], "  ORG 0000H");
  // Positions 1 to 4 lie below the window and become 128; position 5 is the first kept, with its
  // byte 4. The number after the semicolon is the hexadecimal offset of the row's first byte.
  EXPECT_EQ(block0[1], "  DB 128,128,128,128,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15; 0");
  EXPECT_EQ(block0[2], "  DB  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31; 10");
  EXPECT_EQ(block0[3], "  DB  32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47; 20");
  // Row 512 starts at offset 511 * 16 = 8176, which is 1FF0 in hexadecimal, and 8176 % 256 = 240
  // is its first value.
  EXPECT_EQ(block0[512],
            "  DB 240,241,242,243,244,245,246,247,248,249,250,251,252,253,254,255; 1FF0");
  EXPECT_EQ(block0[513], "  END");

  const auto block1 = lines(1);
  ASSERT_EQ(block1.size(), 514u);
  // ORG starts at 0000H again in every listing; only the offsets in the row comments count on
  // through the blocks.
  EXPECT_EQ(block1[0], "  ORG 0000H");
  // Block 1 begins with position 8193, whose byte is 8192 % 256 = 0. The window ends at 8200, so
  // eight values are kept and the other eight are fill.
  EXPECT_EQ(block1[1],
            "  DB   0,  1,  2,  3,  4,  5,  6,  7,128,128,128,128,128,128,128,128; 2000");
  EXPECT_EQ(block1[2],
            "  DB 128,128,128,128,128,128,128,128,128,128,128,128,128,128,128,128; 2010");
}

TEST_F(ConversionWorkedExample, LaterBlocksAreAllFill) {
  const std::vector<int> fill(kPositions, 128);
  for (int block = 2; block < 16; ++block) expectListing(*dir_, block, fill);
  // The last row of the last block starts at 15 * 8192 + 8176 = 131056, or 1FFF0.
  EXPECT_EQ(lines(15)[512],
            "  DB 128,128,128,128,128,128,128,128,128,128,128,128,128,128,128,128; 1FFF0");
}

TEST_F(ConversionWorkedExample, SizesAndLineEndsDoNotDependOnTheData) {
  for (int block = 0; block < 16; ++block) {
    const std::string name = listingName(block);
    // Only the digits of the row offsets change the size. ORG, END and 512 rows without those
    // digits take 36884 bytes. Block 0 adds 1 + 15 * 2 + 240 * 3 + 256 * 4 = 1775, blocks 1 to 7
    // add 512 * 4, and blocks 8 to 15, from offset 10000 on, add 512 * 5.
    const std::uintmax_t expected = block == 0 ? 38659 : block < 8 ? 38932 : 39444;
    EXPECT_EQ(std::filesystem::file_size(dir_->path() / name), expected) << name;
    const std::string text = dir_->read(name);
    EXPECT_TRUE(text.ends_with("\r\n  END\r\n")) << name;
    // 514 line ends, and no CR or LF anywhere else.
    std::size_t pairs = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
      ++pairs;
    }
    EXPECT_EQ(pairs, 514u) << name;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 514) << name;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 514) << name;
  }
}

// One window: the bounds as text, just as they are typed, and a predicate saying separately which
// positions they keep, so the expectation does not go through the parsing under test. The
// predicate is a plain function pointer, so its lambdas cannot capture.
struct WindowCase {
  const char* name;
  std::size_t inputSize;
  const char* low;
  const char* high;
  bool (*keeps)(int position);
};

// GoogleTest finds this by its name and signature and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const WindowCase& c, std::ostream* out) {
  *out << c.name;
}

class ConversionWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ConversionWindow, KeepsExactlyThePositionsInside) {
  const WindowCase& c = GetParam();
  TempDir dir;
  const std::string input = distinctBytes(c.inputSize);
  dir.write("working.wav", input);
  const auto run = runTonerom(dir.path(), answers(c.low, c.high));
  ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;
  EXPECT_EQ(afterPrompts(run.output), progressLines(1, 16));

  std::vector<int> values(kPositions);
  for (int p = 1; p <= kPositions; ++p) {
    const int byte = static_cast<std::size_t>(p) <= input.size()
                         ? static_cast<unsigned char>(input[p - 1])
                         : 0;  // past the end of the input
    // The window decides before the end of the input does. With 1000 bytes and the window 900 to
    // 2000, positions 900 to 1000 keep their bytes, 1001 to 2000 are 0, and all others are 128.
    values[p - 1] = c.keeps(p) ? byte : 128;
  }
  expectListings(dir, values);
  // The conversion must leave its input as it was.
  EXPECT_EQ(dir.read("working.wav"), input);
}

// Each case's name becomes part of its test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Conversion, ConversionWindow,
    ::testing::Values(
        WindowCase{"EverythingKept", kPositions, "1", "131072", [](int) { return true; }},
        WindowCase{"WideBoundsKeepEverything", kPositions, "-3", "1e6", [](int) { return true; }},
        WindowCase{"LowAboveHighKeepsNothing", kPositions, "100", "50", [](int) { return false; }},
        WindowCase{"LowEqualsHigh", kPositions, "7", "7", [](int p) { return p == 7; }},
        WindowCase{"FractionalBounds", kPositions, "4.5", "8.5",
                   [](int p) { return p >= 5 && p <= 8; }},
        // 8.99999999 is 9 as a 32-bit float: position 9 belongs to the window.
        WindowCase{"BoundsAreTheirFloatValues", kPositions, "2", "8.99999999",
                   [](int p) { return p >= 2 && p <= 9; }},
        WindowCase{"ShortInputReadsZeroPastItsEnd", 1000, "1", "131072", [](int) { return true; }},
        WindowCase{"ShortInputWithAWindow", 1000, "900", "2000",
                   [](int p) { return p >= 900 && p <= 2000; }},
        WindowCase{"LongInputIsReadNoFurther", kPositions + 5000, "1", "200000",
                   [](int) { return true; }}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST(ConversionListings, OldLongerListingKeepsNoneOfItsBytes) {
  TempDir dir;
  dir.write("working.wav", countingInput(kPositions));
  // Longer than any listing, the largest being 39444 bytes, so an overwrite without truncation
  // would leave x's after the END line.
  dir.write("blck_3.asm", std::string(100000, 'x'));
  const auto run = runTonerom(dir.path(), answers("1", "131072"));
  ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;
  std::vector<int> values(kPositions);
  for (int p = 1; p <= kPositions; ++p) values[p - 1] = (p - 1) % 256;
  expectListing(dir, 3, values);
}

// A run killed at any point over the listings of a run before, on another input: each listing is
// the old one whole, or this run's whole, or a beginning of this run's text without its "  END",
// and a progress line is shown only once its listing is whole. Killed at the writes of one
// listing (the first of them before a byte of this run's text is there), and at the console's.
TEST(ConversionListings, AKilledRunLeavesNoListingThatMixesTwoRuns) {
  std::vector<int> before(kPositions);
  std::vector<int> now(kPositions);
  std::string oldInput(kPositions, '\0');
  for (int p = 1; p <= kPositions; ++p) {
    // The two runs need different values for a mixture to show. They differ at the first position
    // of every block, 10 before and 0 now, so old and new listings part in their first DB line.
    before[p - 1] = (p * 7 + 3) % 256;
    oldInput[p - 1] = static_cast<char>(before[p - 1]);
    now[p - 1] = (p - 1) % 256;
  }
  const std::string asanOptions = asanOptionsWithShimFirst();
  // Counts pieces of 512 bytes: listing 3 has 38932, so 76 full pieces make 38912 and the 77th
  // carries the last 20, the END line among them.
  const std::string lastWrite = std::to_string(expectedListing(now, 3).size() / 512 + 1);
  // A rule gives the call, which occurrence of it, the signal, and the file or descriptor
  // concerned; fd=1 is standard output.
  for (const std::string& rule : std::vector<std::string>{
           "write:1:SIGKILL:blck_3.asm", "write:2:SIGKILL:blck_3.asm",
           "write:40:SIGKILL:blck_3.asm", "write:" + lastWrite + ":SIGKILL:blck_3.asm",
           "write:60:SIGKILL:fd=1", "write:130:SIGKILL:fd=1"}) {
    SCOPED_TRACE(rule);
    TempDir dir;
    dir.write("working.wav", oldInput);
    // A complete run without the shim leaves the sixteen old listings; only then is the input
    // replaced.
    ASSERT_EQ(runTonerom(dir.path(), answers("1", "131072")).exit, (Exit{0, 0}));
    dir.write("working.wav", countingInput(kPositions));
    RunOptions options;
    options.input = answers("1", "131072");
    options.environment = {"LD_PRELOAD=" FAIL_SHIM_PATH, "TONEROM_FAIL=" + rule, asanOptions};
    const RunResult run = runTonerom(dir.path(), options);
    // A run whose rule never took effect would end normally and stop the test here.
    ASSERT_EQ(run.exit, (Exit{-1, SIGKILL})) << run.output;
    const std::string shown = afterPrompts(run.output);
    // Counts listings that are no longer the old ones. A kill in blck_3.asm needs at least four,
    // blocks 0 to 3; a kill at the console needs one.
    int changed = 0;
    for (int block = 0; block < 16; ++block) {
      const std::string name = listingName(block);
      // A missing file is treated as an empty one, which passes as a beginning of the new text.
      const std::string actual = dir.exists(name) ? dir.read(name) : "";
      const std::string whole = expectedListing(now, block);
      // Progress lines count from 1, listings from 0.
      const bool finished = shown.find(progressLines(block + 1, block + 1)) != std::string::npos;
      // A whole listing may lack its progress line, since the kill can fall between the two, so
      // that is not checked here.
      if (actual == whole) {
        ++changed;
        continue;
      }
      EXPECT_FALSE(finished) << name << " shown finished before it was whole";
      if (actual == expectedListing(before, block)) continue;
      ++changed;
      // Strictly shorter and equal so far: a true beginning, with no old bytes behind it.
      EXPECT_TRUE(actual.size() < whole.size() && whole.compare(0, actual.size(), actual) == 0)
          << name << " is neither the old listing nor a beginning of the new one: " << actual.size()
          << " bytes";
    }
    // The run got as far as the rule: the fault came where it was meant to.
    EXPECT_GE(changed, rule.find("blck_3") != std::string::npos ? 4 : 1);
  }
}

}  // namespace
}  // namespace tonerom::testing
