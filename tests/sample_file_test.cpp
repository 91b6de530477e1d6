/*
 * Runs SampleFile on real files in a temporary directory while FaultEnv counts its system calls
 * and makes chosen ones fail. A test puts the input in place or leaves it missing, opens it, reads
 * bytes by position and compares the byte, the status, the number of calls and what is left on
 * disk. A failed read returns 0 just as a position past the end does, so the status has to be
 * checked beside the byte. Counts and faults belong to one FaultEnv, so tests that walk a table of
 * cases make a new one, and a new SampleFile, for each case.
 */
#include "runtime/sample_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

using testing::Call;
using testing::FaultEnv;
using testing::InDirectory;
using testing::kShort;
using testing::numberOf;
using testing::TempDir;

// Must equal the span SampleFile loads with one read: the expected read counts, and the choice of
// which read fails, hold only if positions 1 to 65536 come from the first read and 65537 to 131072
// from the second.
constexpr std::int32_t kWindow = 64 * 1024;
// More than one window, and not a whole number of them.
constexpr std::int32_t kOddSize = 70000;

// No byte is 0, so that a position read past the end stands out, and the two windows of a file
// hold different bytes at the same place.
std::string inputOf(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // The remainder is 0 to 254, so adding 1 gives 1 to 255. Position 1 (i = 0) holds 1, and
    // position 65537 (i = 65536) holds 11, as 458752 + 3 leaves 10. The two windows differ by that
    // 10 at every place, so a window kept too long shows at once.
    bytes[i] = static_cast<char>((i * 7 + i / kWindow * 3) % 255 + 1);
  }
  return bytes;
}

// The model the reads are checked against: position 1 is bytes[0], and a position below 1 or past
// the size gives 0. The test for values below 1 comes first, because the cast would turn a
// negative position into a huge one.
int expectedAt(const std::string& bytes, std::int32_t position) {
  if (position < 1 || static_cast<std::size_t>(position) > bytes.size()) return 0;
  // Going through unsigned char keeps 200 from becoming -56 where char is signed.
  return static_cast<unsigned char>(bytes[static_cast<std::size_t>(position) - 1]);
}

// SampleFile opens its input by a relative name: each test works in a directory of its own.
class SampleFileTest : public ::testing::Test {
 protected:
  void withInput(const std::string& bytes) const { dir_.write(kSampleFileName, bytes); }

  // Members are built in the order declared, so dir_ has to stand before here_, which takes its
  // path, and is destroyed after it.
  TempDir dir_;
  InDirectory here_{dir_.path()};
  FaultEnv env_;
};

TEST_F(SampleFileTest, EveryPositionReadsItsByteAndZeroPastTheEnd) {
  const std::string bytes = inputOf(kOddSize);
  withInput(bytes);
  SampleFile file(env_);
  ASSERT_TRUE(file.open(Site::OpenInput).ok());
  for (std::int32_t p = 1; p <= kOddSize + 100; ++p) {
    ASSERT_EQ(file.readSampleByte(p, Site::ReadSample), expectedAt(bytes, p)) << "position " << p;
  }
  // Out of order, repeated, across the window's edge and past the file's end in either window.
  const std::int32_t jumps[] = {
      kWindow + 1, 1,           kWindow, kWindow + 1, kOddSize,        kOddSize + 1, 2,
      kWindow - 1, 2 * kWindow, kWindow, 1,           2 * kWindow + 1, INT32_MAX,    kOddSize - 1,
  };
  // 131072 is the last place of the window in which the file ends, and 131073 the first of a
  // window wholly beyond it. INT32_MAX lies in a window whose end, 2147483648, does not fit in an
  // int32_t. Going from 65537 back to 1 needs a window that was already given up.
  for (std::int32_t p : jumps)
    EXPECT_EQ(file.readSampleByte(p, Site::ReadSample), expectedAt(bytes, p)) << p;
  EXPECT_TRUE(file.readStatus().ok());
}

TEST_F(SampleFileTest, AFullPassCostsOneReadPerWindow) {
  withInput(inputOf(2 * kWindow));
  SampleFile file(env_);
  ASSERT_TRUE(file.open(Site::OpenInput).ok());
  for (std::int32_t p = 1; p <= 2 * kWindow; ++p) (void)file.readSampleByte(p, Site::ReadSample);
  // Both windows are full, so nothing is left to find out: a third call would be a needless look
  // for the end.
  EXPECT_EQ(env_.calls(Call::ReadAt), 2);
  EXPECT_TRUE(file.readStatus().ok());
}

// The window the file does not fill finds the end once; the positions after it in the window
// read 0 without asking again.
TEST_F(SampleFileTest, PastTheEndWithinTheWindowCostsNoRead) {
  withInput(inputOf(kOddSize));
  SampleFile file(env_);
  ASSERT_TRUE(file.open(Site::OpenInput).ok());
  for (std::int32_t p = 1; p <= kOddSize; ++p) (void)file.readSampleByte(p, Site::ReadSample);
  // Taken after the pass and not set to a fixed number, because finding the end may cost a read
  // beyond the one that brought the last 4464 bytes. Positions 70001 to 131072 must add none.
  const int calls = env_.calls(Call::ReadAt);
  for (std::int32_t p = kOddSize + 1; p <= 2 * kWindow; ++p)
    ASSERT_EQ(file.readSampleByte(p, Site::ReadSample), 0);
  EXPECT_EQ(env_.calls(Call::ReadAt), calls);
  EXPECT_TRUE(file.readStatus().ok());
}

TEST_F(SampleFileTest, AShortReadIsNotTheEndOfTheFile) {
  const struct {
    std::size_t size;
    int shortRead;  // the readAt call that moves only half
  } cases[] = {{2 * kWindow, 1}, {2 * kWindow, 2}, {kOddSize, 2}};
  for (const auto& c : cases) {
    const std::string bytes = inputOf(c.size);
    withInput(bytes);
    FaultEnv env;
    env.fail(Call::ReadAt, c.shortRead, kShort, kSampleFileName);
    SampleFile file(env);
    ASSERT_TRUE(file.open(Site::OpenInput).ok());
    // Runs to 131072 for the file of 70000 bytes too, so that both mistakes show: zeros where
    // bytes remain after the short read, and bytes where the file has ended.
    for (std::int32_t p = 1; p <= 2 * kWindow; ++p) {
      ASSERT_EQ(file.readSampleByte(p, Site::ReadSample), expectedAt(bytes, p))
          << "position " << p << ", short read " << c.shortRead << " of " << c.size;
    }
    EXPECT_TRUE(file.readStatus().ok());
    // Without this, a case whose fault was never reached would pass on ordinary reads.
    EXPECT_EQ(env.fired(), 1);
  }
}

TEST_F(SampleFileTest, AMissingInputIsCreatedEmptyAndStays) {
  SampleFile file(env_);
  ASSERT_TRUE(file.open(Site::OpenInput).ok());
  EXPECT_TRUE(file.isOpen());
  ASSERT_TRUE(dir_.exists(kSampleFileName));
  EXPECT_EQ(file.readSampleByte(1, Site::ReadSample), 0);
  EXPECT_TRUE(file.readStatus().ok()) << "an empty input is no failure";
  EXPECT_TRUE(file.close(Site::CloseInputAtEnding).ok());
  EXPECT_EQ(dir_.read(kSampleFileName), "");
  EXPECT_EQ(env_.calls(Call::CreateExclusive), 1);
}

TEST_F(SampleFileTest, AnInputThatAppearsWhileMissingIsOpenedAsItIs) {
  const std::string bytes = inputOf(100);
  withInput(bytes);
  env_.fail(Call::OpenForReading, 1, ENOENT);  // gone at the first look, there at the creation
  SampleFile file(env_);
  ASSERT_TRUE(file.open(Site::OpenInput).ok());
  EXPECT_EQ(file.readSampleByte(100, Site::ReadSample), expectedAt(bytes, 100));
  EXPECT_TRUE(file.close(Site::CloseInputAtEnding).ok());
  // The creation met a file that was already there; had it truncated, the 100 bytes would be gone.
  EXPECT_EQ(dir_.read(kSampleFileName), bytes);
}

TEST_F(SampleFileTest, AnExistingInputIsNeitherCreatedNorWritten) {
  const std::string bytes = inputOf(3000);
  withInput(bytes);
  {
    // The block ends the file's life before the counts are checked, so a write made on release
    // would be counted too.
    SampleFile file(env_);
    ASSERT_TRUE(file.open(Site::OpenInput).ok());
    EXPECT_EQ(file.readSampleByte(3000, Site::ReadSample), expectedAt(bytes, 3000));
  }
  EXPECT_EQ(env_.calls(Call::CreateExclusive), 0);
  EXPECT_EQ(env_.calls(Call::OpenForWriting), 0);
  EXPECT_EQ(env_.calls(Call::Write), 0);
  EXPECT_EQ(dir_.read(kSampleFileName), bytes);
}

// One operation that fails on the way through open: nth picks which call of that kind, error is
// the errno it gets, and number is what numberOf must give for the returned status.
struct OpenFault {
  const char* name;
  bool inputThere;
  Call call;
  int nth;
  int error;
  int number;
  bool leftEmptyFile;  // the creation happened before the failure
};

TEST_F(SampleFileTest, OpenFailuresAreNumberedByTheOperationThatFailed) {
  // A missing input is opened, created, closed and opened again. Its first open fails with no
  // fault set, so a fault on the second OpenForReading hits the reopening, when the empty file is
  // already on disk.
  const OpenFault cases[] = {
      // The first open of an input that is there.
      {"open refused", true, Call::OpenForReading, 1, EACCES, 75, false},
      {"open of a directory", true, Call::OpenForReading, 1, EISDIR, 75, false},
      {"open fails on the device", true, Call::OpenForReading, 1, EIO, 57, false},
      {"open without a free handle", true, Call::OpenForReading, 1, EMFILE, 75, false},
      {"open without a free handle in the system", true, Call::OpenForReading, 1, ENFILE, 75,
       false},
      {"open through a file as a directory", true, Call::OpenForReading, 1, ENOTDIR, 76, false},
      {"open on a write-protected medium", true, Call::OpenForReading, 1, EROFS, 70, false},
      {"open of a busy file", true, Call::OpenForReading, 1, EBUSY, 70, false},
      {"open of a missing unit", true, Call::OpenForReading, 1, ENXIO, 68, false},
      {"open out of memory", true, Call::OpenForReading, 1, ENOMEM, 7, false},
      {"open of a link loop", true, Call::OpenForReading, 1, ELOOP, 75, false},
      // The creation of a missing input.
      {"no room for the new input", false, Call::CreateExclusive, 1, ENOSPC, 67, false},
      {"over quota for the new input", false, Call::CreateExclusive, 1, EDQUOT, 67, false},
      {"creation refused", false, Call::CreateExclusive, 1, EACCES, 75, false},
      {"creation finds no directory", false, Call::CreateExclusive, 1, ENOENT, 53, false},
      {"creation on a read-only file system", false, Call::CreateExclusive, 1, EROFS, 70, false},
      {"creation without a free handle", false, Call::CreateExclusive, 1, EMFILE, 75, false},
      // The close of the new empty file, and the open after it.
      {"close of the new input fails", false, Call::Close, 1, EIO, 57, true},
      {"close of the new input refused", false, Call::Close, 1, EBADF, 75, true},
      {"reopen finds it gone", false, Call::OpenForReading, 2, ENOENT, 53, true},
      {"reopen without a free handle", false, Call::OpenForReading, 2, EMFILE, 75, true},
      {"reopen refused", false, Call::OpenForReading, 2, EACCES, 75, true},
  };
  for (const OpenFault& c : cases) {
    // The cases share one directory, and the case before may have left "kept" or an empty file
    // behind.
    std::filesystem::remove(kSampleFileName);
    if (c.inputThere) withInput("kept");
    FaultEnv env;
    env.fail(c.call, c.nth, c.error, kSampleFileName);
    SampleFile file(env);
    // Any site the caller names comes back with the failure.
    const Site site = Site::AskHigh;
    const Status opened = file.open(site);
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(numberOf(opened), c.number) << c.name;
    EXPECT_EQ(opened.failure().site, site) << c.name << ": not the caller's";
    EXPECT_FALSE(file.isOpen()) << c.name;
    EXPECT_EQ(env.fired(), 1) << c.name;
    // The disk shows how far open came: an input that was there keeps its bytes, and one that was
    // created is not removed when a later step fails.
    if (c.inputThere) {
      EXPECT_EQ(dir_.read(kSampleFileName), "kept") << c.name;
    } else if (c.leftEmptyFile) {
      EXPECT_EQ(dir_.read(kSampleFileName), "") << c.name;
    } else {
      EXPECT_FALSE(dir_.exists(kSampleFileName)) << c.name;
    }
  }
}

TEST_F(SampleFileTest, CreationInAVanishedDirectoryIsPathNotFound) {
  std::filesystem::create_directory(dir_ / "gone");
  // The directory is entered first and removed afterwards, so the process stands in one that no
  // longer exists and the creation fails with ENOENT without any fault.
  InDirectory gone(dir_ / "gone");
  ASSERT_EQ(::rmdir((dir_ / "gone").c_str()), 0);
  SampleFile file(env_);
  // ENOENT at the creation is 53 in the table above, where the directory still stands, and 76
  // here, so the errno alone cannot decide the number.
  EXPECT_EQ(numberOf(file.open(Site::OpenInput)), 76);
  EXPECT_FALSE(file.isOpen());
}

TEST_F(SampleFileTest, ReadFailuresAreNumberedAndKeptForTheCaller) {
  const struct {
    int error;
    int number;
  } cases[] = {
      {EIO, 57},   {EINVAL, 63}, {ESPIPE, 63},    {EOVERFLOW, 63},   {EAGAIN, 70},
      {EBADF, 75}, {ENOMEM, 7},  {ENOMEDIUM, 71}, {EMEDIUMTYPE, 72},
  };
  withInput(inputOf(100));
  for (const auto& c : cases) {
    FaultEnv env;
    env.fail(Call::ReadAt, 1, c.error, kSampleFileName);
    SampleFile file(env);
    ASSERT_TRUE(file.open(Site::OpenInput).ok());
    // Differs from the site given to open, so a status that carried the open's site would be
    // noticed.
    const Site site = Site::ProgressLine;
    EXPECT_EQ(file.readSampleByte(5, site), 0) << "errno " << c.error;
    EXPECT_EQ(numberOf(file.readStatus()), c.number) << "errno " << c.error;
    ASSERT_FALSE(file.readStatus().ok());
    EXPECT_EQ(file.readStatus().failure().site, site) << "errno " << c.error;
  }
}

// Nothing is read after a failure, and the first failure is the one kept.
TEST_F(SampleFileTest, AFailedReadIsFinal) {
  // In the second case positions 1 to 65536 use up the first read and 65537 asks for the second,
  // which fails. The positions 0 and -1 would be numbered 63 on a healthy file; here they must
  // leave the 57 in place.
  const struct {
    int failingRead;
    std::int32_t failingPosition;  // every position before it is read first
    std::vector<std::int32_t> after;
  } cases[] = {
      {1, 1, {1, 2, kWindow, kWindow + 1, 0, -1}},
      {2, kWindow + 1, {kWindow + 1, kWindow + 2, 2 * kWindow, 2 * kWindow + 1, 0, -1}},
  };
  const std::string bytes = inputOf(2 * kWindow);
  withInput(bytes);
  for (const auto& c : cases) {
    FaultEnv env;
    env.fail(Call::ReadAt, c.failingRead, EIO, kSampleFileName);
    SampleFile file(env);
    ASSERT_TRUE(file.open(Site::OpenInput).ok());
    for (std::int32_t p = 1; p < c.failingPosition; ++p) {
      ASSERT_EQ(file.readSampleByte(p, Site::ReadSample), expectedAt(bytes, p));
    }
    EXPECT_EQ(file.readSampleByte(c.failingPosition, Site::ReadSample), 0);
    const int calls = env.calls(Call::ReadAt);
    for (std::int32_t p : c.after) {
      EXPECT_EQ(file.readSampleByte(p, Site::ReadSample), 0) << p;
      EXPECT_EQ(numberOf(file.readStatus()), 57) << p;
    }
    EXPECT_EQ(env.calls(Call::ReadAt), calls) << "read again after a failure";
  }
}

TEST_F(SampleFileTest, PositionsBelowOneAreBadRecordNumbersWithoutAnyRead) {
  withInput(inputOf(100));
  // INT32_MIN is included because taking one from it, as the step from position to offset does,
  // would overflow.
  for (std::int32_t position : {0, -1, INT32_MIN}) {
    FaultEnv env;
    SampleFile file(env);
    ASSERT_TRUE(file.open(Site::OpenInput).ok());
    EXPECT_EQ(file.readSampleByte(position, Site::ReadSample), 0) << position;
    EXPECT_EQ(numberOf(file.readStatus()), 63) << position;
    EXPECT_EQ(file.readSampleByte(1, Site::ReadSample), 0) << "a bad record number is final too";
    EXPECT_EQ(env.calls(Call::ReadAt), 0) << position;
  }
}

TEST_F(SampleFileTest, CloseFailuresAreNumberedAndTheFileIsGivenUp) {
  // ENOSPC is 61 here but 67 when the input is created: the number depends on the operation as
  // well as the errno.
  const struct {
    int error;
    int number;
  } cases[] = {{EIO, 57}, {EBADF, 75}, {ENOSPC, 61}};
  withInput(inputOf(100));
  for (const auto& c : cases) {
    FaultEnv env;
    env.fail(Call::Close, 1, c.error, kSampleFileName);
    SampleFile file(env);
    ASSERT_TRUE(file.open(Site::OpenInput).ok());
    EXPECT_EQ(numberOf(file.close(Site::CloseInputAtEnding)), c.number) << "errno " << c.error;
    // After a failed close the descriptor may already be free and in use for something else, so
    // closing it again could hit another file.
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.close(Site::CloseInputAtEnding).ok())
        << "a second close must not reach the system";
    EXPECT_EQ(env.calls(Call::Close), 1);
  }
}

// A read that fails tells which device the input is on; a close that fails later has no
// descriptor left to ask, and is numbered by that device.
TEST_F(SampleFileTest, AFailureOnACharacterDeviceIsNumberedByThatDevice) {
  // The link makes the relative name open a real character device. EBADF is 75 for the regular
  // files in the tests above; the 57 in both checks below comes from the device.
  std::filesystem::create_symlink("/dev/zero", kSampleFileName);
  env_.fail(Call::ReadAt, 1, EBADF, kSampleFileName);
  env_.fail(Call::Close, 1, EBADF, kSampleFileName);
  SampleFile file(env_);
  ASSERT_TRUE(file.open(Site::OpenInput).ok());
  EXPECT_EQ(file.readSampleByte(1, Site::ReadSample), 0);
  EXPECT_EQ(numberOf(file.readStatus()), 57);
  EXPECT_EQ(numberOf(file.close(Site::CloseInputAtEnding)), 57);
}

TEST_F(SampleFileTest, TheInputIsReleasedExactlyOnce) {
  withInput(inputOf(100));
  {
    SampleFile file(env_);
    ASSERT_TRUE(file.open(Site::OpenInput).ok());
  }
  EXPECT_EQ(env_.calls(Call::Close), 1) << "not released when the file goes";
  {
    SampleFile file(env_);
    ASSERT_TRUE(file.open(Site::OpenInput).ok());
    EXPECT_TRUE(file.close(Site::CloseInputAtEnding).ok());
  }
  // The count carries on from the first block, so 2 means one more: the explicit close, with
  // nothing added when the object went.
  EXPECT_EQ(env_.calls(Call::Close), 2) << "released again after its close";
}

}  // namespace
}  // namespace tonerom
