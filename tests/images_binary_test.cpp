// --bin and --hex through the built binary: the images are what the assemblers and srec_cat
// make of the listings, they are written with the listings' care, and a run that fails leaves
// none of an earlier run from its failing block on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/expected_output.h"
#include "support/host.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;

std::string imageName(int block, const std::string& extension) {
  return "blck_" + std::string(1, "0123456789ABCDEF"[block]) + "." + extension;
}

RunResult runWith(const TempDir& dir, const std::vector<std::string>& arguments,
                  const std::string& answers, std::vector<std::string> environment = {}) {
  RunOptions options;
  options.input = answers;
  options.arguments = arguments;
  options.environment = std::move(environment);
  return runTonerom(dir.path(), options);
}

// The shim preloaded to fail the rules given; the sanitizer's runtime lets it come first.
std::vector<std::string> failing(const std::string& rules) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" FAIL_SHIM_PATH, "TONEROM_FAIL=" + rules,
          "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
}

// Twice, so that the second run overwrites the first one's images in place: each time the
// transcript is the plain run's, every .bin is what pasmo assembles of its listing and every
// .hex gives the same bytes back through srec_cat.
TEST(ImagesBinary, EveryImageIsWhatTheToolsMakeOfItsListing) {
  REQUIRE_PROGRAM("pasmo", "pasmo");
  REQUIRE_PROGRAM("srec_cat", "srecord");
  TempDir dir;
  dir.write("working.wav", distinctBytes(100000));
  const RunResult plain = runTonerom(dir.path(), "1000.5\r\n90000\r\n");
  ASSERT_EQ(plain.exit, (Exit{0, 0}));
  for (const char* answers : {"7\r\n120000\r\n", "1000.5\r\n90000\r\n"}) {
    SCOPED_TRACE(answers);
    const RunResult run = runWith(dir, {"--bin", "--hex"}, answers);
    ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;
    EXPECT_EQ(run.output.substr(run.output.find("block")),
              plain.output.substr(plain.output.find("block")));
    for (int block = 0; block < 16; ++block) {
      SCOPED_TRACE(block);
      const std::string bin = imageName(block, "bin");
      const std::string hex = imageName(block, "hex");
      const std::string command = "cd " + shellQuote(dir.path().string()) + " && pasmo --bin " +
                                  listingName(block) + " assembled >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0);
      EXPECT_EQ(dir.read(bin).size(), 8192U);
      EXPECT_TRUE(dir.read(bin) == dir.read("assembled"));
      EXPECT_TRUE(capture("srec_cat " + shellQuote((dir / hex).string()) +
                          " -intel -o - -binary") == dir.read(bin));
      const std::string text = dir.read(hex);
      EXPECT_EQ(text.size(), 23053U);
      EXPECT_TRUE(text.ends_with("\r\n:00000001FF\r\n"));
    }
  }
  // --hex alone writes no .bin.
  TempDir alone;
  alone.write("working.wav", distinctBytes(1000));
  ASSERT_EQ(runWith(alone, {"--hex"}, kAnswers).exit, (Exit{0, 0}));
  EXPECT_TRUE(alone.exists("blck_F.hex"));
  EXPECT_FALSE(alone.exists("blck_0.bin"));
}

// A run that fails at block 6, or ends at a prompt, leaves the images of the blocks it wrote
// and none of an earlier run from the failing block on.
TEST(ImagesBinary, AFailedRunLeavesNoImageOfAnEarlierRun) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(kPositions));
  ASSERT_EQ(runWith(dir, {"--bin", "--hex"}, kAnswers).exit, (Exit{0, 0}));
  const RunResult failed =
      runWith(dir, {"--bin", "--hex"}, kAnswers, failing("open:1:ENOSPC:blck_5.asm"));
  EXPECT_EQ(failed.exit, (Exit{1, 0})) << failed.output;
  for (int block = 0; block < 16; ++block) {
    SCOPED_TRACE(block);
    EXPECT_EQ(dir.exists(imageName(block, "bin")), block < 5);
    EXPECT_EQ(dir.exists(imageName(block, "hex")), block < 5);
  }
  // A signal that ends the run on the way does the same.
  ASSERT_EQ(runWith(dir, {"--bin", "--hex"}, kAnswers).exit, (Exit{0, 0}));
  const RunResult killed =
      runWith(dir, {"--bin", "--hex"}, kAnswers, failing("write:1:SIGTERM:blck_9.asm"));
  EXPECT_EQ(killed.exit, (Exit{-1, SIGTERM})) << killed.output;
  for (int block = 0; block < 16; ++block) {
    SCOPED_TRACE(block);
    EXPECT_EQ(dir.exists(imageName(block, "bin")), block < 9);
    EXPECT_EQ(dir.exists(imageName(block, "hex")), block < 9);
  }
  // Images of another kind than the run writes are not its business.
  ASSERT_EQ(runWith(dir, {"--bin", "--hex"}, kAnswers).exit, (Exit{0, 0}));
  const RunResult ended = runWith(dir, {"--bin"}, "");
  EXPECT_EQ(ended.exit, (Exit{1, 0}));
  for (int block = 0; block < 16; ++block) {
    EXPECT_FALSE(dir.exists(imageName(block, "bin"))) << block;
    EXPECT_TRUE(dir.exists(imageName(block, "hex"))) << block;
  }
}

// A write the disk refuses is reported as a listing's would be, at the image's own place; the
// image it began is gone with those after it.
TEST(ImagesBinary, AFailingImageIsReportedWithTheListingsNumbers) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(kPositions));
  const RunResult run = runWith(dir, {"--bin"}, kAnswers, failing("write:1:ENOSPC:blck_3.bin"));
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  EXPECT_NE(run.output.find("Disk full in module TONEROM  at address 95A8:0E1C"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(progressLines(1, 3)), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("block  4  finished"), std::string::npos) << run.output;
  EXPECT_TRUE(dir.exists("blck_2.bin"));
  EXPECT_FALSE(dir.exists("blck_3.bin"));
  EXPECT_TRUE(dir.exists("blck_3.asm"));
}

// An image is never written through a link: a symbolic link, a second name of another file or
// the input itself is replaced, and the other file keeps its bytes.
TEST(ImagesBinary, AnImageIsNeverWrittenThroughALink) {
  TempDir dir;
  TempDir other;
  dir.write("working.wav", distinctBytes(kPositions));
  other.write("target", "kept");
  fs::create_symlink(other / "target", dir / "blck_2.bin");
  fs::create_hard_link(other / "target", dir / "blck_3.hex");
  fs::create_symlink(dir / "working.wav", dir / "blck_4.bin");
  const RunResult run = runWith(dir, {"--bin", "--hex"}, kAnswers);
  ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;
  EXPECT_EQ(other.read("target"), "kept");
  EXPECT_EQ(dir.read("working.wav"), distinctBytes(kPositions));
  for (const char* name : {"blck_2.bin", "blck_3.hex", "blck_4.bin"}) {
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(fs::hard_link_count(dir / name), 1U) << name;
  }
  EXPECT_TRUE(dir.read("blck_4.bin") == distinctBytes(kPositions).substr(4 * 8192, 8192));
}

// An image name that is the input (working.wav a symbolic link to it) or the transcript's file
// is refused as a listing's would be, and neither the ending nor a signal that ends the run
// removes it: that would take the input's only name, or the transcript, with it.
TEST(ImagesBinary, AnImageNameThatIsTheInputOrTheTranscriptIsNeverRemoved) {
  const std::string sound = distinctBytes(kPositions);
  for (const char* rules : {"", "write:1:SIGTERM:blck_0.asm"}) {
    SCOPED_TRACE(rules);
    TempDir dir;
    dir.write("blck_4.bin", sound);
    fs::create_symlink("blck_4.bin", dir / "working.wav");
    const RunResult run = runWith(dir, {"--bin"}, kAnswers,
                                  *rules == '\0' ? std::vector<std::string>{} : failing(rules));
    EXPECT_EQ(run.exit, *rules == '\0' ? (Exit{1, 0}) : (Exit{-1, SIGTERM})) << run.output;
    EXPECT_EQ(dir.read("blck_4.bin"), sound);
    EXPECT_TRUE(fs::is_symlink(dir / "working.wav"));
  }
  TempDir dir;
  dir.write("working.wav", sound);
  dir.write("blck_3.bin", "kept\n");
  RunOptions options;
  options.input = kAnswers;
  options.arguments = {"--bin"};
  const std::string transcript = (dir / "blck_3.bin").string();
  options.inChild = [&transcript] {
    const int file = ::open(transcript.c_str(), O_WRONLY | O_APPEND);
    ::dup2(file, 1);
    ::close(file);
  };
  const RunResult run = runTonerom(dir.path(), options);
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  const std::string kept = dir.read("blck_3.bin");
  EXPECT_TRUE(kept.starts_with("kept\nlow = ")) << kept;
  EXPECT_NE(kept.find("Permission denied"), std::string::npos) << kept;
}

}  // namespace
}  // namespace tonerom::testing
