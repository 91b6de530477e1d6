/*
 * Checks the text of the assembler listings and the way that text reaches the disk. The first
 * tests compare data lines, listing names and progress lines with exact strings. The file tests
 * then push lines through a BlockListing, which gathers them with their CR LF in a 512 byte
 * buffer, and they read the file's size between calls to see when a buffer goes out. Failures come
 * from a full device, a removed directory and a FaultEnv that makes a chosen call fail; the tests
 * expect a run-time error number and a listing that is no longer open.
 */
#include "conversion/listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/directory_names.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

using testing::numberOf;
using testing::readFile;
using testing::TempDir;

// Counts up from first, one step per position. The cast would wrap past 255, so 240 is the highest
// start that still gives a rising line: 240 to 255.
std::array<std::uint8_t, kValuesPerLine> valuesFrom(int first) {
  std::array<std::uint8_t, kValuesPerLine> values{};
  for (int i = 0; i < kValuesPerLine; ++i) values[i] = static_cast<std::uint8_t>(first + i);
  return values;
}

std::array<std::uint8_t, kValuesPerLine> allValues(std::uint8_t value) {
  std::array<std::uint8_t, kValuesPerLine> values{};
  values.fill(value);
  return values;
}

TEST(ListingDbLine, FieldsAndAddressTexts) {
  struct Case {
    std::array<std::uint8_t, kValuesPerLine> values;
    std::uint32_t address;
    std::string expected;
  };
  // The addresses run from one hexadecimal digit to eight. They are expected in capitals, with no
  // prefix and no leading zeros, so 0x1FF0 ends the line as "; 1FF0".
  const Case cases[] = {
      {{128, 128, 128, 128, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       0,
       "  DB 128,128,128,128,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15; 0"},
      {valuesFrom(16), 0x10,
       "  DB  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31; 10"},
      {valuesFrom(240), 0x1FF0,
       "  DB 240,241,242,243,244,245,246,247,248,249,250,251,252,253,254,255; 1FF0"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 128, 128, 128, 128, 128, 128, 128, 128},
       0x2000,
       "  DB   0,  1,  2,  3,  4,  5,  6,  7,128,128,128,128,128,128,128,128; 2000"},
      {allValues(128), 0x1FFF0,
       "  DB 128,128,128,128,128,128,128,128,128,128,128,128,128,128,128,128; 1FFF0"},
      {allValues(0), 0xABCDE,
       "  DB   0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0; ABCDE"},
      {allValues(255), 0xFFFFFFFF,
       "  DB 255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255; FFFFFFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDbLine(c.values, c.address), c.expected);
    // The same text is expected from both functions, so a change to the layout has to be made in
    // both.
    EXPECT_EQ(composeDbLine(c.values, c.address).view(), c.expected);
  }
}

TEST(ListingDbLine, EveryByteValueIsRightAlignedInThreeCharacters) {
  // The counter is an int because a std::uint8_t would wrap to 0 after 255 and the loop would not
  // end.
  for (int value = 0; value < 256; ++value) {
    const std::string line = formatDbLine(allValues(static_cast<std::uint8_t>(value)), 0);
    std::string field = std::to_string(value);
    // Pads on the left to three characters: "7" gets two blanks, "255" none. No value has more
    // than three digits, so the subtraction cannot go below zero.
    field.insert(0, 3 - field.size(), ' ');
    // The fields start after the five characters of "  DB " and take four each with their
    // separator. The first is at 5 and the sixteenth at 5 + 15 * 4 = 65, where a semicolon stands
    // in place of the comma.
    ASSERT_EQ(line.substr(5, 4), field + ",") << value;
    ASSERT_EQ(line.substr(65, 4), field + ";") << value;
  }
}

TEST(ListingNames, HexadecimalDigitOfTheBlockIndex) {
  const std::pair<int, const char*> cases[] = {
      {0, "blck_0.asm"},  {9, "blck_9.asm"},  {10, "blck_A.asm"},
      {11, "blck_B.asm"}, {15, "blck_F.asm"},
  };
  for (const auto& [index, name] : cases) EXPECT_EQ(blockListingName(index), name);
}

// A set beyond sixteen blocks counts on in hexadecimal, without leading zeros.
TEST(ListingNames, CountOnBeyondSixteen) {
  // The values sit where the width changes: 16 is the first with two digits, 255 the last, and 256
  // the first with three.
  const std::pair<int, const char*> cases[] = {
      {16, "blck_10.asm"},  {31, "blck_1F.asm"},   {63, "blck_3F.asm"},
      {255, "blck_FF.asm"}, {256, "blck_100.asm"}, {1023, "blck_3FF.asm"},
  };
  for (const auto& [index, name] : cases) EXPECT_EQ(blockListingName(index), name);
  // The progress line counts in decimal, unlike the file names, and its number may grow to four
  // digits.
  EXPECT_EQ(formatProgressLine(1024), "block  1024  finished");
}

TEST(ListingProgressLine, TwoBlanksOnEitherSideOfTheNumber) {
  const std::pair<int, const char*> cases[] = {
      {1, "block  1  finished"},
      {10, "block  10  finished"},
      {16, "block  16  finished"},
  };
  for (const auto& [number, line] : cases) EXPECT_EQ(formatProgressLine(number), line);
}

// A line of 75 characters: 77 bytes in the file.
const std::string kLongLine = formatDbLine(allValues(200), 0x12340);

// Every call must succeed; the listing's own checks are what the test is about.
void ok(const Status& status) {
  // A fatal assertion returns from the function it stands in, which must return void. It therefore
  // ends this helper and not the calling test. The message, and with it failure(), is evaluated
  // only when the status is not ok.
  ASSERT_TRUE(status.ok()) << "failed with " << static_cast<int>(status.failure().number);
}

TEST(ListingFile, HandsOverOnlyFullBuffersUntilClosed) {
  TempDir dir;
  const auto path = dir / "blck_0.asm";
  BlockListing listing(testing::realSystem());
  ok(listing.create(path.string(), {}, Site::CreateListing));
  for (int i = 0; i < 6; ++i) ok(listing.writeLine(kLongLine, Site::WriteDataLine));  // 462 bytes
  // Nothing has reached the file yet, because 6 * 77 = 462 bytes still fit in the buffer.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  ok(listing.writeLine(kLongLine, Site::WriteDataLine));  // 539: the first 512 go out
  EXPECT_EQ(std::filesystem::file_size(path), 512u);
  // The close has to write the 27 bytes left over from 539 - 512; the comparison below would miss
  // them otherwise.
  ok(listing.close(Site::CloseListing));
  EXPECT_FALSE(listing.isOpen());
  std::string expected;
  for (int i = 0; i < 7; ++i) expected += kLongLine + "\r\n";
  EXPECT_EQ(readFile(path), expected);
}

TEST(ListingFile, LineLongerThanTheBufferArrivesWhole) {
  TempDir dir;
  const auto path = dir / "long.asm";
  // With its CR LF the line is 1302 bytes: two full buffers, 1024 bytes, go out during the call
  // and 278 wait for the close.
  const std::string text(1300, 'x');
  BlockListing listing(testing::realSystem());
  ok(listing.create(path.string(), {}, Site::CreateListing));
  ok(listing.writeLine(text, Site::WriteDataLine));
  EXPECT_EQ(std::filesystem::file_size(path), 1024u);
  ok(listing.close(Site::CloseListing));
  EXPECT_EQ(readFile(path), text + "\r\n");
}

TEST(ListingFile, CreateEmptiesAnOldFile) {
  TempDir dir;
  // The old content is far longer than the 13 bytes written next, so any of it that survived the
  // create would show up at the end of the file.
  dir.write("blck_3.asm", std::string(100000, 'o'));
  BlockListing listing(testing::realSystem());
  ok(listing.create((dir / "blck_3.asm").string(), {}, Site::CreateListing));
  ok(listing.writeLine(kOriginLine, Site::WriteDataLine));
  ok(listing.close(Site::CloseListing));
  EXPECT_EQ(dir.read("blck_3.asm"), "  ORG 0000H\r\n");
}

TEST(ListingFile, EndingWritesOutBufferedLinesWithoutEnd) {
  TempDir dir;
  const auto path = dir / "blck_5.asm";
  BlockListing listing(testing::realSystem());
  ok(listing.create(path.string(), {}, Site::CreateListing));
  ok(listing.writeLine(kOriginLine, Site::WriteDataLine));
  ok(listing.writeLine(kLongLine, Site::WriteDataLine));
  ok(listing.close(Site::CloseListingAtEnding));
  EXPECT_FALSE(listing.isOpen());
  EXPECT_EQ(readFile(path), "  ORG 0000H\r\n" + kLongLine + "\r\n");
  EXPECT_TRUE(listing.close(Site::CloseListingAtEnding).ok())
      << "a second close must not touch the file";
}

TEST(ListingFile, CreateInVanishedDirectoryIsPathNotFound) {
  TempDir dir;
  const auto vanishing = dir / "gone";
  std::filesystem::create_directory(vanishing);
  const testing::InDirectory inside(vanishing);
  // Removes the directory while the test is working inside it, so the relative name below has no
  // directory to be created in. The expected number is 76; the creation table further down expects
  // 53 for ENOENT while the directory still exists.
  ASSERT_EQ(::rmdir(vanishing.c_str()), 0);
  BlockListing listing(testing::realSystem());
  EXPECT_EQ(numberOf(listing.create("blck_0.asm", {}, Site::CreateListing)), 76);
  EXPECT_FALSE(listing.isOpen());
}

// The character device that is always full: every write is refused with ENOSPC.
TEST(ListingFile, RefusedWriteGivesTheListingUpAtOnce) {
  BlockListing listing(testing::realSystem());
  ok(listing.create("/dev/full", {}, Site::CreateListing));
  Status written;
  // Seven lines are the fewest that fill the buffer and so force a write (539 bytes). The loop
  // stops at the first refusal, which keeps that status for the check.
  for (int i = 0; i < 7 && written.ok(); ++i)
    written = listing.writeLine(kLongLine, Site::WriteDataLine);
  // ENOSPC from this device counts as 57, whereas the same error on a regular file is 61 in the
  // fault table below.
  EXPECT_EQ(numberOf(written), 57);
  EXPECT_FALSE(listing.isOpen());
  // The ending must not find the listing and try its write again.
  EXPECT_TRUE(listing.close(Site::CloseListingAtEnding).ok());
}

// A listing of 77 lines of 77 bytes: 11 full buffers, then 297 bytes written out at close.
constexpr int kLines = 77;
// 77 * 77 = 5929, and the integer division by 512 gives 11. Write number 12 is thus the one that
// close() makes.
constexpr std::size_t kFullBuffers = kLines * 77 / 512;

// One planned failure and what must be seen afterwards.
struct ListingFault {
  const char* name;
  testing::Call call;
  // Counted from 1: when the fourth write fails, three buffers of 512 bytes are already stored.
  int nth;
  // An errno value, or testing::kShort for a write that stores only part of its bytes; the case
  // below keeps 256 of 512.
  int error;
  bool atClose;      // the failure comes from close(), not from writeLine()
  int number;        // the run-time error number
  std::size_t kept;  // bytes the file holds afterwards
};

TEST(ListingFile, FailuresOfWritesAndClosesAreNumberedAndKeepWhatWasStored) {
  using testing::Call;
  // The size when only the closing itself fails: by then the write-out has stored the last 297
  // bytes too.
  const std::size_t whole = kLines * 77;
  const ListingFault cases[] = {
      {"a write fails on the device", Call::Write, 4, EIO, false, 57, 3 * 512},
      {"a write finds the disk full", Call::Write, 4, ENOSPC, false, 61, 3 * 512},
      {"a write is over quota", Call::Write, 4, EDQUOT, false, 61, 3 * 512},
      {"a write on a read-only file system", Call::Write, 4, EROFS, false, 70, 3 * 512},
      {"a write falls short", Call::Write, 4, testing::kShort, false, 61, 3 * 512 + 256},
      {"a write refused for another reason", Call::Write, 4, EBADF, false, 75, 3 * 512},
      {"the write-out at close fails", Call::Write, kFullBuffers + 1, EIO, true, 57,
       kFullBuffers * 512},
      {"the close fails on the device", Call::Close, 1, EIO, true, 57, whole},
      {"the close finds the disk full", Call::Close, 1, ENOSPC, true, 61, whole},
  };
  for (const ListingFault& c : cases) {
    TempDir dir;
    testing::FaultEnv env;
    env.fail(c.call, c.nth, c.error, "blck_3.asm");
    BlockListing listing(env);
    ok(listing.create((dir / "blck_3.asm").string(), {}, Site::CreateListing));
    Status failed;
    for (int i = 0; i < kLines && failed.ok(); ++i)
      failed = listing.writeLine(kLongLine, Site::WriteDataLine);
    EXPECT_EQ(failed.ok(), c.atClose) << c.name;
    // Cases that fail at close get through all the lines and obtain their status here; for the
    // others the earlier failure is kept.
    if (failed.ok()) failed = listing.close(Site::CloseListing);
    EXPECT_EQ(numberOf(failed), c.number) << c.name;
    EXPECT_FALSE(listing.isOpen()) << c.name;
    EXPECT_TRUE(listing.close(Site::CloseListingAtEnding).ok())
        << c.name << ": given up, nothing left to close";
    EXPECT_EQ(std::filesystem::file_size(dir / "blck_3.asm"), c.kept) << c.name;
    // Shows that the planned fault really took place, so the results above come from it.
    EXPECT_EQ(env.fired(), 1) << c.name;
  }
}

TEST(ListingFile, CreationFailuresAreNumberedByTheirCause) {
  const struct {
    int error;
    int number;
  } cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 75}, {EISDIR, 75}, {ETXTBSY, 70}, {EROFS, 70},
      {EMFILE, 67}, {ENFILE, 67},  {ENOSPC, 67}, {ENOMEM, 7},  {EINVAL, 67},  {EIO, 57},
  };
  // The number depends on the step as well as the cause: ENOSPC is 67 here, at creation, but 61
  // when a write or a close meets it.
  for (const auto& c : cases) {
    TempDir dir;
    testing::FaultEnv env;
    env.fail(testing::Call::OpenForWriting, 1, c.error);
    BlockListing listing(env);
    EXPECT_EQ(numberOf(listing.create((dir / "blck_0.asm").string(), {}, Site::CreateListing)),
              c.number)
        << "errno " << c.error;
    EXPECT_FALSE(listing.isOpen());
  }
}

}  // namespace
}  // namespace tonerom
