// Whole runs in-process: the tool's entry with scripted standard input, the fault Env over a
// directory of the test's own, and what the run leaves: transcript, listings, the order of the
// closes, the signal settings and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/tool.h"
#include "runtime/call_sites.h"
#include "support/expected_output.h"
#include "support/fault_env.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

using testing::Call;
using testing::expectedListing;
using testing::listingName;
using testing::progressLines;

constexpr char kInput[] = "working.wav";

// One run of the tool in `dir`, with `answers` as standard input. Faults are set on `env`
// before run() is called.
class InProcessRun {
 public:
  explicit InProcessRun(std::string answers,
                        const std::string& input = testing::distinctBytes(100000))
      : console_(std::move(answers)), env_(dir_.path(), console_), bytes_(input) {
    dir_.write(kInput, input);
  }

  testing::FaultEnv& env() { return env_; }
  const testing::TempDir& dir() const { return dir_; }
  const std::string& transcript() const { return console_.transcript(); }

  int run(const CommandLine& line = {}) { return runTool(env_, line, Surroundings{"xterm"}); }

  // The listing of `block` as a complete run writes it.
  std::string fullListing(int block) const {
    std::vector<int> values(testing::kPositions, 0);
    for (std::size_t i = 0; i < bytes_.size() && i < values.size(); ++i) {
      values[i] = static_cast<unsigned char>(bytes_[i]);
    }
    return expectedListing(values, block);
  }

  // What of the full listing a run that failed in it leaves: the origin line and `lines` data
  // lines.
  std::string listingHead(int block, int lines) const {
    const std::string full = fullListing(block);
    std::size_t end = 0;
    for (int line = 0; line <= lines; ++line) end = full.find("\r\n", end) + 2;
    return full.substr(0, end);
  }

  // Every signal setting that must outlive the run is as it was: the break key's and the
  // file-size limit's.
  void expectSignalsPutBack() const {
    const std::vector<int> left = console_.signalsLeftChanged();
    for (int signal : {SIGINT, SIGXFSZ}) {
      EXPECT_EQ(std::count(left.begin(), left.end(), signal), 0) << "signal " << signal;
    }
  }

 private:
  testing::TempDir dir_;
  testing::ScriptedConsole console_;
  testing::FaultEnv env_;
  std::string bytes_;
};

std::string report(const std::string& message, Site site) {
  return "\r\n" + message + " in module TONEROM  at address " + callSiteText(site) + "\r\n";
}

std::vector<std::string> listingsUpTo(int lastBlock) {
  std::vector<std::string> names;
  for (int block = 0; block <= lastBlock; ++block) names.push_back(listingName(block));
  return names;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::string& b) {
  a.push_back(b);
  return a;
}

TEST(WholeRun, ANormalRunWritesEveryListingAndClosesTheInputLast) {
  InProcessRun run(testing::kAnswers);
  EXPECT_EQ(run.run(), kExitNormal);
  EXPECT_EQ(run.transcript(), testing::kPromptTranscript + progressLines(1, 16));
  for (int block = 0; block < 16; ++block) {
    EXPECT_EQ(run.dir().read(listingName(block)), run.fullListing(block)) << block;
  }
  EXPECT_EQ(run.env().closed(), listingsUpTo(15) + kInput);
  EXPECT_TRUE(run.env().stillOpen().empty());
  run.expectSignalsPutBack();
}

TEST(WholeRun, ABreakAtEitherPromptEndsAfterTheAnswerWithNoListing) {
  const struct {
    const char* answers;
    const char* transcript;
  } cases[] = {
      {"12\x03", "low = 12*Break*"},
      {"1\r\n7\x03", "low = 1\r\nhigh = 7*Break*"},
  };
  for (const auto& c : cases) {
    InProcessRun run(c.answers);
    EXPECT_EQ(run.run(), kExitBreak) << c.answers;
    EXPECT_EQ(run.transcript(), c.transcript);
    EXPECT_FALSE(run.dir().exists(listingName(0)));
    EXPECT_EQ(run.env().closed(), std::vector<std::string>{kInput});
    run.expectSignalsPutBack();
  }
}

TEST(WholeRun, TheEndOfARedirectedInputIsReportedAtThePromptThatWaited) {
  const struct {
    const char* answers;
    const char* prompts;
    Site site;
  } cases[] = {
      {"", "low = ", Site::AskLow},
      {"1\r\n13", "low = 1\r\nhigh = ", Site::AskHigh},  // an unfinished answer is not shown
  };
  for (const auto& c : cases) {
    InProcessRun run(c.answers);
    EXPECT_EQ(run.run(), kExitFailure);
    EXPECT_EQ(run.transcript(), c.prompts + report("Input past end of file", c.site));
    EXPECT_EQ(run.env().closed(), std::vector<std::string>{kInput});
  }
}

// The input is read in windows of eight blocks: the second window's read is in block 9.
TEST(WholeRun, AFailingReadLeavesTheListingWithItsLinesAndTheEndingClosesItBeforeTheInput) {
  InProcessRun run(testing::kAnswers);
  run.env().fail(Call::ReadAt, 2, EIO, kInput);
  EXPECT_EQ(run.run(), kExitFailure);
  EXPECT_EQ(run.transcript(), testing::kPromptTranscript + progressLines(1, 8) +
                                  report("Device I/O error", Site::ReadSample));
  EXPECT_EQ(run.dir().read(listingName(7)), run.fullListing(7));
  EXPECT_EQ(run.dir().read(listingName(8)), run.listingHead(8, 0)) << "written out at the ending";
  EXPECT_FALSE(run.dir().exists(listingName(9)));
  EXPECT_EQ(run.env().closed(), listingsUpTo(8) + kInput);
  EXPECT_TRUE(run.env().stillOpen().empty());
  run.expectSignalsPutBack();
}

// A short write is a full disk: the listing keeps what the disk took, and is given up at once,
// so that the ending closes only the input.
TEST(WholeRun, AFailingListingWriteGivesThatListingUpBeforeItsReport) {
  InProcessRun run(testing::kAnswers);
  run.env().fail(Call::Write, 3, testing::kShort, listingName(2));
  EXPECT_EQ(run.run(), kExitFailure);
  EXPECT_EQ(run.transcript(), testing::kPromptTranscript + progressLines(1, 2) +
                                  report("Disk full", Site::WriteDataLine));
  const std::string kept = run.dir().read(listingName(2));
  EXPECT_EQ(kept, run.fullListing(2).substr(0, 2 * 512 + 256));
  EXPECT_EQ(run.env().closed(), listingsUpTo(2) + kInput);
}

TEST(WholeRun, FailingClosesAreReportedWhereTheyHappen) {
  const struct {
    const char* name;
    const char* answers;
    std::string file;
    int error;
    std::string transcript;
    int status;
  } cases[] = {
      {"a listing after its block", testing::kAnswers.c_str(), listingName(4), EIO,
       testing::kPromptTranscript + progressLines(1, 4) +
           report("Device I/O error", Site::CloseListing),
       kExitFailure},
      {"the input after the last block", testing::kAnswers.c_str(), kInput, EBADF,
       testing::kPromptTranscript + progressLines(1, 16) +
           report("Path/File access error", Site::CloseInputAtEnding),
       kExitFailure},
      {"the input after a break, which becomes a failure", "5\x03", kInput, EIO,
       "low = 5*Break*" + report("Device I/O error", Site::CloseInputAtEnding), kExitFailure},
  };
  for (const auto& c : cases) {
    InProcessRun run(c.answers);
    run.env().fail(Call::Close, 1, c.error, c.file);
    EXPECT_EQ(run.run(), c.status) << c.name;
    EXPECT_EQ(run.transcript(), c.transcript) << c.name;
    EXPECT_TRUE(run.env().stillOpen().empty()) << c.name;
    run.expectSignalsPutBack();
  }
}

// The example of README and of the manual page.
// With --bin and --hex each block's images follow its listing, before its progress line; a
// failing image is reported at its own place, and the images from its block on are gone.
TEST(WholeRun, ImagesFollowTheirListingsAndAFailingOneEndsTheRun) {
  CommandLine images;
  images.binImages = true;
  images.hexImages = true;
  InProcessRun complete(testing::kAnswers);
  EXPECT_EQ(complete.run(images), kExitNormal);
  std::vector<std::string> closes;
  for (int block = 0; block < 16; ++block) {
    const std::string stem = listingName(block).substr(0, 7);
    closes.insert(closes.end(), {stem + "asm", stem + "bin", stem + "hex"});
  }
  EXPECT_EQ(complete.env().closed(), closes + kInput);
  EXPECT_EQ(complete.transcript(), testing::kPromptTranscript + progressLines(1, 16));
  EXPECT_EQ(complete.dir().read("blck_1.bin"), testing::distinctBytes(100000).substr(8192, 8192));

  InProcessRun failing(testing::kAnswers);
  failing.dir().write("blck_7.bin", "from an earlier run");
  failing.env().fail(Call::Write, 1, ENOSPC, "blck_2.hex");
  EXPECT_EQ(failing.run(images), kExitFailure);
  EXPECT_EQ(failing.transcript(), testing::kPromptTranscript + progressLines(1, 2) +
                                      report("Disk full", Site::WriteImage));
  EXPECT_TRUE(failing.dir().exists("blck_1.hex"));
  for (const char* gone : {"blck_2.bin", "blck_2.hex", "blck_7.bin"}) {
    EXPECT_FALSE(failing.dir().exists(gone)) << gone;
  }
  EXPECT_TRUE(failing.env().stillOpen().empty());
  failing.expectSignalsPutBack();
}

TEST(WholeRun, ADirectoryAsInputIsRefusedAtTheOpening) {
  InProcessRun run(testing::kAnswers);
  std::filesystem::remove(run.dir() / kInput);
  std::filesystem::create_directory(run.dir() / kInput);
  EXPECT_EQ(run.run(), kExitFailure);
  EXPECT_EQ(run.transcript(),
            "\r\nPath/File access error in module TONEROM  at address 95A8:0B40\r\n");
  EXPECT_TRUE(run.env().stillOpen().empty());
}

TEST(WholeRun, AStartUpThatFailsReportsItAndOpensNothing) {
  InProcessRun run(testing::kAnswers);
  run.env().fail(Call::SetSignalHandler, 1, EINVAL);
  EXPECT_EQ(run.run(), kExitFailure);
  EXPECT_EQ(run.transcript(), "\r\nError during run-time initialization\r\n");
  EXPECT_EQ(run.env().calls(Call::OpenForReading), 0);
  run.expectSignalsPutBack();
}

// The directory's lock held by another run refuses this one before any prompt; any other
// refusal of the lock (no descriptor, no locks on this file system) lets it go on without one.
TEST(WholeRun, TheDirectorysLockHeldElsewhereRefusesTheRunAndNoOtherRefusalDoes) {
  const struct {
    const char* name;
    int error;
    bool refused;
  } cases[] = {
      {"held by another run", EWOULDBLOCK, true},
      {"no descriptor", EMFILE, false},
      {"no locks here", ENOLCK, false},
      {"refused by the file system", EINVAL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(testing::kAnswers);
    run.env().fail(Call::LockDirectory, 1, c.error);
    if (c.refused) {
      EXPECT_EQ(run.run(), kExitFailure);
      EXPECT_EQ(run.transcript(), report("Permission denied", Site::LockDirectory));
      EXPECT_FALSE(run.dir().exists(listingName(0)));
      EXPECT_EQ(run.env().closed(), std::vector<std::string>{kInput});
    } else {
      EXPECT_EQ(run.run(), kExitNormal);
      EXPECT_EQ(run.transcript(), testing::kPromptTranscript + progressLines(1, 16));
      EXPECT_EQ(run.dir().read(listingName(15)), run.fullListing(15));
    }
    EXPECT_EQ(run.env().calls(Call::LockDirectory), 1);
    EXPECT_TRUE(run.env().stillOpen().empty());
    run.expectSignalsPutBack();
  }
}

// An allocation that finds no memory anywhere in the run's work ends it through the one ending:
// the report, the listing being written closed before the input, the signals put back.
TEST(WholeRun, NoMemoryInTheMiddleOfTheRunEndsItWithItsReport) {
  InProcessRun run(testing::kAnswers);
  run.env().fail(Call::Write, 2, testing::kNoMemory, listingName(3));
  EXPECT_EQ(run.run(), kExitFailure);
  EXPECT_EQ(run.transcript(), testing::kPromptTranscript + progressLines(1, 3) +
                                  report("Out of memory", Site::RunOutOfMemory));
  EXPECT_EQ(run.dir().read(listingName(2)), run.fullListing(2));
  EXPECT_TRUE(run.fullListing(3).starts_with(run.dir().read(listingName(3))));
  EXPECT_FALSE(run.dir().exists(listingName(4)));
  EXPECT_EQ(run.env().closed(), listingsUpTo(3) + kInput);
  EXPECT_TRUE(run.env().stillOpen().empty());
  run.expectSignalsPutBack();
}

}  // namespace
}  // namespace tonerom
