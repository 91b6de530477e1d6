// Whole runs in-process: the tool's entry with scripted standard input, the fault Env over a
// directory of the test's own, and what the run leaves: transcript, listings, the order of the
// closes, the signal settings and the exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/exit_status.h"
#include "app/tool.h"
#include "conversion/earlier_set.h"
#include "runtime/call_sites.h"
#include "support/expected_output.h"
#include "support/fault_env.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

using testing::Call;
using testing::expectedListing;
using testing::imageName;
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
  const std::string& errors() const { return console_.errors(); }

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

// Refusals of the system that need no kernel to make, each numbered as the run reports it and
// named on standard error: the calls that fail, the listings left whole, the reports after
// them, the reason lines, and what is left of the listing after the whole ones.
TEST(WholeRun, RefusedCallsAreNumberedNamedAndLeaveWhatWasWritten) {
  struct Fault {
    Call call;
    int nth;
    int error;
    std::string file;
  };
  struct Report {
    const char* message;
    Site site;
  };
  // The input is read 64 KiB at a time: the second read comes with the first byte of blck_8.
  // blck_3 is written in full buffers and one write of the rest at close.
  constexpr std::size_t kBuffer = 512;
  constexpr int kFailingWrite = 10;
  const std::size_t buffersOf3 = InProcessRun(testing::kAnswers).fullListing(3).size() / kBuffer;
  const std::string asm3 = listingName(3);
  const std::string asm5 = listingName(5);
  const std::string asm8 = listingName(8);
  constexpr long kAbsent = -1;
  constexpr long kWhole = -2;
  const auto originLine = static_cast<long>(std::string_view("  ORG 0000H\r\n").size());
  const struct {
    const char* name;
    std::vector<Fault> faults;
    int complete;  // blck_0 up to this one are whole, and as many progress lines shown
    std::vector<Report> reports;
    std::vector<std::string> reasons;  // after "tonerom: ", a line for each report
    long left = kAbsent;               // bytes of the listing after the whole ones
  } cases[] = {
      {"the input's open fails on the device",
       {{Call::OpenForReading, 1, EIO, kInput}},
       -1,
       {{"Device I/O error", Site::OpenInput}},
       {"working.wav: Input/output error"}},
      {"a listing's open finds the directory full",
       {{Call::OpenForWriting, 1, ENOSPC, asm5}},
       5,
       {{"Too many files", Site::CreateListing}},
       {"blck_5.asm: No space left on device"}},
      {"a listing's open on a read-only file system",
       {{Call::OpenForWriting, 1, EROFS, asm5}},
       5,
       {{"Permission denied", Site::CreateListing}},
       {"blck_5.asm: Read-only file system"}},
      {"the input's read position refused",
       {{Call::ReadAt, 1, EINVAL, kInput}},
       0,
       {{"Bad record number", Site::ReadSample}},
       {"working.wav: Invalid argument"},
       originLine},
      {"a short read of the input is not its end",
       {{Call::ReadAt, 1, testing::kShort, kInput}},
       16,
       {},
       {}},
      {"a listing's write fails on the device",
       {{Call::Write, kFailingWrite, EIO, asm3}},
       3,
       {{"Device I/O error", Site::WriteDataLine}},
       {"blck_3.asm: Input/output error"},
       (kFailingWrite - 1) * kBuffer},
      {"a listing's write falls short",
       {{Call::Write, kFailingWrite, testing::kShort, asm3}},
       3,
       {{"Disk full", Site::WriteDataLine}},
       {"blck_3.asm: No space left on device"},
       (kFailingWrite - 1) * kBuffer + kBuffer / 2},
      {"a listing's write over the quota",
       {{Call::Write, kFailingWrite, EDQUOT, asm3}},
       3,
       {{"Disk full", Site::WriteDataLine}},
       {"blck_3.asm: Disk quota exceeded"},
       (kFailingWrite - 1) * kBuffer},
      {"a listing's write on a read-only file system",
       {{Call::Write, kFailingWrite, EROFS, asm3}},
       3,
       {{"Permission denied", Site::WriteDataLine}},
       {"blck_3.asm: Read-only file system"},
       (kFailingWrite - 1) * kBuffer},
      {"a listing's write at its close fails",
       {{Call::Write, static_cast<int>(buffersOf3) + 1, EIO, asm3}},
       3,
       {{"Device I/O error", Site::CloseListing}},
       {"blck_3.asm: Input/output error"},
       static_cast<long>(buffersOf3 * kBuffer)},
      // The whole text was handed over before the close failed: it stays, "  END" included.
      {"a listing's close fails",
       {{Call::Close, 1, EIO, asm3}},
       3,
       {{"Device I/O error", Site::CloseListing}},
       {"blck_3.asm: Input/output error"},
       kWhole},
      // A file system that writes back at close reports a full disk there.
      {"a listing's close finds the disk full",
       {{Call::Close, 1, ENOSPC, asm3}},
       3,
       {{"Disk full", Site::CloseListing}},
       {"blck_3.asm: No space left on device"},
       kWhole},
      {"the input's close fails at the normal end",
       {{Call::Close, 1, EIO, kInput}},
       16,
       {{"Device I/O error", Site::CloseInputAtEnding}},
       {"working.wav: Input/output error"}},
      {"every close fails after a failing read",
       {{Call::ReadAt, 2, EIO, kInput},
        {Call::Close, 1, EIO, asm8},
        {Call::Close, 1, EBADF, kInput}},
       8,
       {{"Device I/O error", Site::ReadSample},
        {"Device I/O error", Site::CloseListingAtEnding},
        {"Path/File access error", Site::CloseInputAtEnding}},
       {"working.wav: Input/output error", "blck_8.asm: Input/output error",
        "working.wav: Bad file descriptor"},
       originLine},
      {"the listing's write-out in the ending fails",
       {{Call::ReadAt, 2, EIO, kInput}, {Call::Write, 1, EIO, asm8}},
       8,
       {{"Device I/O error", Site::ReadSample}, {"Device I/O error", Site::CloseListingAtEnding}},
       {"working.wav: Input/output error", "blck_8.asm: Input/output error"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(testing::kAnswers);
    for (const Fault& fault : c.faults)
      run.env().fail(fault.call, fault.nth, fault.error, fault.file);
    const bool failed = !c.reports.empty();
    EXPECT_EQ(run.run(), failed ? kExitFailure : kExitNormal);
    std::string expected =
        c.complete < 0 ? "" : testing::kPromptTranscript + progressLines(1, c.complete);
    std::string reasons;
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
      expected += report(c.reports[i].message, c.reports[i].site);
      reasons += "tonerom: " + c.reasons.at(i) + "\n";
    }
    EXPECT_EQ(run.transcript(), expected);
    EXPECT_EQ(run.errors(), reasons);
    EXPECT_EQ(run.env().fired(), static_cast<int>(c.faults.size()));
    for (int block = 0; block < std::max(c.complete, 0); ++block) {
      EXPECT_EQ(run.dir().read(listingName(block)), run.fullListing(block)) << block;
    }
    if (c.complete >= 0 && c.complete < 16) {
      const std::string next = listingName(c.complete);
      if (c.left == kAbsent) {
        EXPECT_FALSE(run.dir().exists(next)) << next;
      } else if (c.left == kWhole) {
        EXPECT_EQ(run.dir().read(next), run.fullListing(c.complete)) << next;
      } else {
        EXPECT_EQ(run.dir().read(next),
                  run.fullListing(c.complete).substr(0, static_cast<std::size_t>(c.left)))
            << next;
      }
      for (int block = c.complete + 1; block < 16; ++block) {
        EXPECT_FALSE(run.dir().exists(listingName(block))) << listingName(block);
      }
    }
    EXPECT_EQ(run.dir().read(kInput), testing::distinctBytes(100000)) << "the input was changed";
    EXPECT_TRUE(run.env().stillOpen().empty());
    run.expectSignalsPutBack();
  }
}

// Standard input and output that fail: a failing device ends the run, a full one only loses
// the text. Every character of the prompts and the echoed answers goes out in a write of its
// own: the first progress line begins with the write after them.
TEST(WholeRun, FailingStandardInputAndOutputAreNumberedByTheirDevice) {
  const int firstProgressWrite = static_cast<int>(testing::kPromptTranscript.size()) + 1;
  const struct {
    const char* name;
    Call call;
    int nth;
    int error;
    const char* file;
    std::string transcript;
    std::string errors;
    int status;
  } cases[] = {
      {"standard input fails on the device", Call::Read, 1, EIO, "fd=0",
       "low = " + report("Device I/O error", Site::AskLow),
       "tonerom: standard input: Input/output error\n", kExitFailure},
      {"standard output fails on the device", Call::Write, firstProgressWrite, EIO, "fd=1",
       testing::kPromptTranscript + progressLines(1, 1).substr(1) +
           report("Device I/O error", Site::ProgressLine),
       "tonerom: standard output: Input/output error\n", kExitFailure},
      {"standard output that is full loses the text", Call::Write, firstProgressWrite, ENOSPC,
       "fd=1", testing::kPromptTranscript + progressLines(1, 1).substr(1) + progressLines(2, 16),
       "", kExitNormal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(testing::kAnswers);
    run.env().fail(c.call, c.nth, c.error, c.file);
    EXPECT_EQ(run.run(), c.status);
    EXPECT_EQ(run.transcript(), c.transcript);
    EXPECT_EQ(run.errors(), c.errors);
    EXPECT_EQ(run.env().fired(), 1);
    EXPECT_TRUE(run.env().stillOpen().empty());
    run.expectSignalsPutBack();
  }
}

// With --bin and --hex the images come after the sixteenth listing, as one set with the checksum
// sheet: each written to a temporary of its own, one open at a time, and renamed over its name
// at the end, the sheet the last.
TEST(WholeRun, ImagesAreWrittenAsOneSetAfterTheLastListing) {
  CommandLine images;
  images.run.images.bin = true;
  images.run.images.hex = true;
  InProcessRun run(testing::kAnswers);
  EXPECT_EQ(run.run(images), kExitNormal);
  EXPECT_EQ(run.transcript(), testing::kPromptTranscript + progressLines(1, 16));
  std::vector<std::string> closes = listingsUpTo(15);
  for (int block = 0; block < 16; ++block) {
    for (const char* kind : {"bin", "hex"}) {
      closes.push_back("." + imageName(block, kind) + "." + std::to_string(::getpid()) + ".tmp");
    }
  }
  // The checksum sheet the last.
  closes.push_back(".blck_sums.txt." + std::to_string(::getpid()) + ".tmp");
  EXPECT_EQ(run.env().closed(), closes + kInput);
  EXPECT_EQ(run.dir().read("blck_1.bin"), testing::distinctBytes(100000).substr(8192, 8192));
  EXPECT_EQ(run.env().calls(Call::SyncFileSystem), 1);
  EXPECT_EQ(run.env().calls(Call::Rename), 33);
  EXPECT_EQ(run.env().calls(Call::Sync), 1);  // the directory, after the renames
  EXPECT_EQ(run.dir().names().size(), 1U + 16U * 3U + 1U);
  EXPECT_TRUE(run.env().stillOpen().empty());
  run.expectSignalsPutBack();
}

// A run that fails, breaks, is refused or ends at a prompt, or whose images cannot all be
// written, leaves every image of the earlier run as it was and no temporary behind; a refusal
// of an image name comes after "block  16  finished" and before anything is written.
TEST(WholeRun, ARunThatDoesNotCompleteLeavesTheOldSetAsItWas) {
  struct Fault {
    Call call;
    int nth;
    int error;
    const char* file;
  };
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    std::string answers;
    std::string transcript;  // how it begins
    int status;
    std::function<void(const testing::TempDir&)> prepare = nullptr;
  };
  const std::string complete = testing::kPromptTranscript + progressLines(1, 16);
  const Case cases[] = {
      {"ends at the first prompt", {}, "", "", kExitFailure},
      {"a break at a prompt", {}, "5\x03", "", kExitBreak},
      {"a failing read in block 9",
       {{Call::ReadAt, 2, EIO, kInput}},
       testing::kAnswers,
       testing::kPromptTranscript + progressLines(1, 8) +
           report("Device I/O error", Site::ReadSample),
       kExitFailure},
      {"a read-only image",
       {{Call::MayWrite, 1, EACCES, "blck_3.bin"}},
       testing::kAnswers,
       complete + report("Path/File access error", Site::CheckImage),
       kExitFailure},
      {"a directory of an image's name",
       {},
       testing::kAnswers,
       complete + report("Path/File access error", Site::CheckImage),
       kExitFailure,
       [](const testing::TempDir& dir) {
         std::filesystem::remove(dir / "blck_5.hex");
         std::filesystem::create_directory(dir / "blck_5.hex");
       }},
      {"an image that is a second name of the input",
       {},
       testing::kAnswers,
       complete + report("Permission denied", Site::CheckImage),
       kExitFailure,
       [](const testing::TempDir& dir) {
         std::filesystem::remove(dir / "blck_4.bin");
         std::filesystem::create_hard_link(dir / kInput, dir / "blck_4.bin");
       }},
      {"the temporaries' creation, unnamed and named",
       {{Call::CreateUnnamed, 5, EOPNOTSUPP, ""}, {Call::CreateExclusive, 1, EACCES, "blck_2.bin"}},
       testing::kAnswers,
       complete + report("Path/File access error", Site::CreateImage),
       kExitFailure},
      {"a write of blck_3.bin's temporary",
       {{Call::Write, 7, ENOSPC, "(unnamed)"}},
       testing::kAnswers,
       complete + report("Disk full", Site::WriteImage),
       kExitFailure},
      {"naming a temporary",
       {{Call::LinkUnnamed, 30, ENOSPC, ""}},
       testing::kAnswers,
       complete + report("Disk full", Site::CloseImage),
       kExitFailure},
      {"closing a temporary",
       {{Call::Close, 1, EIO, ".blck_9.hex."}},
       testing::kAnswers,
       complete + report("Device I/O error", Site::CloseImage),
       kExitFailure},
      {"the sync of the set",
       {{Call::SyncFileSystem, 1, EIO, ""}},
       testing::kAnswers,
       complete + report("Device I/O error", Site::SyncImages),
       kExitFailure},
      {"the first rename",
       {{Call::Rename, 1, EIO, ""}},
       testing::kAnswers,
       complete + report("Device I/O error", Site::RenameImage),
       kExitFailure},
      {"the directory's lock held",
       {{Call::LockDirectory, 1, EWOULDBLOCK, ""}},
       testing::kAnswers,
       report("Permission denied", Site::LockDirectory),
       kExitFailure},
  };
  CommandLine images;
  images.run.images.bin = true;
  images.run.images.hex = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(c.answers);
    std::vector<std::string> old;
    for (int block = 0; block < 16; ++block) {
      for (const char* kind : {"bin", "hex"}) {
        old.push_back(imageName(block, kind));
        run.dir().write(old.back(), "from an earlier run: " + old.back());
      }
    }
    if (c.prepare) c.prepare(run.dir());
    for (const Fault& fault : c.faults)
      run.env().fail(fault.call, fault.nth, fault.error, fault.file);
    const std::vector<std::string> namesBefore = run.dir().names();
    EXPECT_EQ(run.run(images), c.status);
    EXPECT_TRUE(run.transcript().starts_with(c.transcript)) << run.transcript();
    std::vector<std::string> names = run.dir().names();
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".asm"); });
    std::vector<std::string> imagesBefore = namesBefore;
    std::erase_if(imagesBefore, [](const std::string& name) { return name.ends_with(".asm"); });
    EXPECT_EQ(names, imagesBefore);
    for (const std::string& name : old) {
      if (!std::filesystem::is_regular_file(run.dir() / name)) continue;
      if (std::filesystem::hard_link_count(run.dir() / name) > 1) continue;
      EXPECT_TRUE(run.dir().read(name) == "from an earlier run: " + name) << name;
    }
    EXPECT_EQ(run.dir().read(kInput), testing::distinctBytes(100000));
    EXPECT_TRUE(run.env().stillOpen().empty());
    run.expectSignalsPutBack();
  }
}

// A rename that the kernel refuses after the checks (another user's image in a sticky
// directory, an append-only one) puts back every name taken before it: the earlier images and
// sheet as they were, the images this run added where none were removed again; the line says
// so. An undo that is refused too is named, with where the earlier file stays.
TEST(WholeRun, ARefusedRenameLeavesTheEarlierSetAndSaysSo) {
  const struct {
    const char* name;
    std::vector<std::tuple<Call, int, int, const char*>> faults;
    std::string errors;
  } cases[] = {
      {"refused at blck_5.bin",
       {{Call::Rename, 1, EPERM, "blck_5.bin"}},
       "tonerom: blck_5.bin: Operation not permitted; the images, preview and sheet were left as "
       "they were (the listings hold this run's window)\n"},
      {"refused at the sheet",
       {{Call::Rename, 1, EBUSY, "blck_sums.txt"}},
       "tonerom: blck_sums.txt: Device or resource busy; the images, preview and sheet were left "
       "as they were (the listings hold this run's window)\n"},
      {"and blck_2.bin not put back",
       {{Call::Rename, 1, EPERM, "blck_5.bin"}, {Call::Rename, 2, EIO, "blck_2.bin"}},
       "tonerom: blck_5.bin: Operation not permitted; putting back blck_2.bin failed too "
       "(Input/output error): the images, preview and sheet mix two sets (the earlier "
       "blck_2.bin is now .blck_2.bin." +
           std::to_string(::getpid()) + ".tmp)\n"},
  };
  CommandLine images;
  images.run.images.bin = true;
  images.run.images.hex = true;
  images.run.images.preview = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(testing::kAnswers);
    // An earlier set of .bin images and its sheet, no .hex and no preview.
    for (int block = 0; block < 16; ++block) {
      const std::string name = imageName(block, "bin");
      run.dir().write(name, "earlier " + name);
    }
    run.dir().write("blck_sums.txt", "earlier sheet");
    const std::vector<std::string> before = run.dir().names();
    for (const auto& [call, nth, error, file] : c.faults) run.env().fail(call, nth, error, file);
    EXPECT_EQ(run.run(images), kExitFailure);
    EXPECT_EQ(run.transcript(),
              testing::kPromptTranscript + progressLines(1, 16) +
                  report(std::get<2>(c.faults[0]) == EBUSY ? "Permission denied"
                                                           : "Path/File access error",
                         Site::RenameImage));
    EXPECT_EQ(run.errors(), c.errors);
    std::vector<std::string> names = run.dir().names();
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".asm"); });
    std::vector<std::string> expected = before;
    if (c.faults.size() > 1)
      expected.insert(expected.begin(), ".blck_2.bin." + std::to_string(::getpid()) + ".tmp");
    EXPECT_EQ(names, expected);
    for (int block = 0; block < 16; ++block) {
      const std::string name = imageName(block, "bin");
      if (block == 2 && c.faults.size() > 1) {
        EXPECT_EQ(run.dir().read(name).size(), 8192U);  // this run's
        EXPECT_EQ(run.dir().read(expected.front()), "earlier " + name);
      } else {
        EXPECT_EQ(run.dir().read(name), "earlier " + name);
      }
    }
    EXPECT_EQ(run.dir().read("blck_sums.txt"), "earlier sheet");
    EXPECT_TRUE(run.env().stillOpen().empty());
    run.expectSignalsPutBack();
  }
}

// An earlier set of every kind: .bin and .hex of the 8 KiB chips and of 64 KiB ones, the
// preview, the sheet and a listing of a longer set.
std::vector<std::string> writeEarlierSet(const testing::TempDir& dir) {
  std::vector<std::string> names = {"blck_preview.wav", "blck_sums.txt", "blck_10.asm"};
  for (int block = 0; block < 16; ++block) {
    for (const char* kind : {"bin", "hex"}) names.push_back(imageName(block, kind));
  }
  for (const char* name : {"chip_0.bin", "chip_1.bin", "chip_0.hex", "chip_1.hex"}) {
    names.emplace_back(name);
  }
  for (const std::string& name : names) dir.write(name, "earlier");
  return names;
}

std::vector<std::string> withoutListings(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) {
    return name.ends_with(".asm") && name.size() == std::string("blck_0.asm").size();
  });
  return names;
}

// After a complete run without images, an earlier set's members are gone and one line says
// so; only a run that completes removes anything. In a directory that cannot be read each name
// the patterns allow is looked for.
TEST(WholeRun, APlainRunRemovesAnEarlierSetAfterItsLastListing) {
  const struct {
    const char* name;
    std::string answers;
    int namesInError;
    int status;
    bool removed;
  } cases[] = {
      {"complete", testing::kAnswers, 0, kExitNormal, true},
      {"the directory cannot be read", testing::kAnswers, EACCES, kExitNormal, true},
      {"ended at a prompt", "", 0, kExitFailure, false},
      {"a break", "5\x03", 0, kExitBreak, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(c.answers);
    const std::vector<std::string> earlier = writeEarlierSet(run.dir());
    const std::vector<std::string> before = withoutListings(run.dir().names());
    if (c.namesInError != 0) run.env().fail(Call::NamesIn, 1, c.namesInError);
    EXPECT_EQ(run.run(), c.status);
    if (c.removed) {
      EXPECT_EQ(withoutListings(run.dir().names()), std::vector<std::string>{kInput});
      EXPECT_EQ(run.errors(),
                "tonerom: removed blck_10.asm, 36 images, preview and sheet of an earlier set\n");
      EXPECT_EQ(run.env().calls(Call::Unlink), static_cast<int>(earlier.size()));
      EXPECT_EQ(run.env().calls(Call::Sync), 1);  // the directory, once
    } else {
      EXPECT_EQ(withoutListings(run.dir().names()), before);
      EXPECT_EQ(run.env().calls(Call::Unlink), 0);
    }
    // Where the directory cannot be read: every name the patterns allow.
    const int looked = c.namesInError != 0 ? static_cast<int>(everySetMemberName().size())
                       : c.removed         ? static_cast<int>(earlier.size())
                                           : 0;
    EXPECT_EQ(run.env().calls(Call::LinkStatus), looked);
    EXPECT_TRUE(run.env().stillOpen().empty());
  }
}

// In a directory that holds nothing of another set, a plain run reads the directory once and
// makes no other call for it.
TEST(WholeRun, APlainRunInACleanDirectoryOnlyReadsTheDirectory) {
  InProcessRun run(testing::kAnswers);
  run.dir().write("chip_01.bin", "not a member");
  run.dir().write("blck_010.asm", "nor this");
  EXPECT_EQ(run.run(), kExitNormal);
  EXPECT_EQ(run.errors(), "");
  EXPECT_EQ(run.env().calls(Call::NamesIn), 1);
  for (const Call call : {Call::LinkStatus, Call::Unlink, Call::Sync, Call::Rename}) {
    EXPECT_EQ(run.env().calls(call), 0) << static_cast<int>(call);
  }
}

// With images, the earlier members go after the new set's renames and before the directory's
// sync: a refused rename removes none, a failed sync comes after they went.
TEST(WholeRun, WithImagesTheEarlierMembersGoBetweenTheRenamesAndTheSync) {
  const struct {
    const char* name;
    Call call;
    int status;
    bool removed;
  } cases[] = {
      {"complete", Call::Count, kExitNormal, true},
      {"a refused rename", Call::Rename, kExitFailure, false},
      {"a failed sync of the directory", Call::Sync, kExitFailure, true},
  };
  CommandLine bin;
  bin.run.images.bin = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(testing::kAnswers);
    writeEarlierSet(run.dir());
    const std::vector<std::string> before = withoutListings(run.dir().names());
    if (c.call != Call::Count) run.env().fail(c.call, 1, EIO);
    EXPECT_EQ(run.run(bin), c.status);
    std::vector<std::string> expected = {"blck_sums.txt", kInput};
    for (int block = 0; block < 16; ++block) {
      expected.push_back(imageName(block, "bin"));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(withoutListings(run.dir().names()), c.removed ? expected : before);
    const std::string removedLine =
        "tonerom: removed blck_10.asm, blck_preview.wav and 20 images of an earlier set\n";
    EXPECT_EQ(run.errors().find(removedLine) != std::string::npos, c.removed) << run.errors();
    EXPECT_EQ(run.env().calls(Call::NamesIn), 1);  // for the temporaries and the earlier set
    EXPECT_TRUE(run.env().stillOpen().empty());
  }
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

// No run without the directory's lock: held by another run, or refused for any other reason
// (a directory that may not be read, no descriptor, no locks on this file system), it refuses
// this one before any prompt and before a missing input is created: a refused run creates
// nothing.
TEST(WholeRun, EveryRefusalOfTheDirectorysLockRefusesTheRun) {
  const std::string need = " (a run needs to lock the directory)\n";
  const struct {
    const char* name;
    int error;
    bool inputThere;
    std::string report;
    std::string reason;
  } cases[] = {
      {"held by another run", EWOULDBLOCK, true, "Permission denied",
       "tonerom: another run of tonerom works in this directory\n"},
      {"held by another run, no input", EWOULDBLOCK, false, "Permission denied",
       "tonerom: another run of tonerom works in this directory\n"},
      {"a directory that may not be read", EACCES, true, "Path/File access error",
       "tonerom: .: Permission denied" + need},
      {"a directory that may not be read, no input", EACCES, false, "Path/File access error",
       "tonerom: .: Permission denied" + need},
      {"no descriptor", EMFILE, true, "Path/File access error",
       "tonerom: .: Too many open files" + need},
      {"no locks here", ENOLCK, true, "Path/File access error",
       "tonerom: .: No locks available" + need},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(testing::kAnswers);
    if (!c.inputThere) std::filesystem::remove(run.dir() / kInput);
    run.env().fail(Call::LockDirectory, 1, c.error);
    EXPECT_EQ(run.run(), kExitFailure);
    EXPECT_EQ(run.transcript(), report(c.report, Site::LockDirectory));
    EXPECT_EQ(run.errors(), c.reason);
    EXPECT_FALSE(run.dir().exists(listingName(0)));
    EXPECT_EQ(run.dir().exists(kInput), c.inputThere);
    EXPECT_EQ(run.env().closed(),
              c.inputThere ? std::vector<std::string>{kInput} : std::vector<std::string>{});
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
