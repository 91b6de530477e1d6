#include "conversion/listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tonerom {
namespace {

using testing::readFile;
using testing::TempDir;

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
    EXPECT_EQ(composeDbLine(c.values, c.address).view(), c.expected);
  }
}

TEST(ListingDbLine, EveryByteValueIsRightAlignedInThreeCharacters) {
  for (int value = 0; value < 256; ++value) {
    const std::string line = formatDbLine(allValues(static_cast<std::uint8_t>(value)), 0);
    std::string field = std::to_string(value);
    field.insert(0, 3 - field.size(), ' ');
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

TEST(ListingFile, HandsOverOnlyFullBuffersUntilClosed) {
  TempDir dir;
  const auto path = dir / "blck_0.asm";
  BlockListing listing;
  listing.create(path.string());
  for (int i = 0; i < 6; ++i) listing.writeLine(kLongLine);  // 462 bytes
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  listing.writeLine(kLongLine);  // 539: the first 512 go out
  EXPECT_EQ(std::filesystem::file_size(path), 512u);
  listing.close();
  EXPECT_FALSE(listing.isOpen());
  std::string expected;
  for (int i = 0; i < 7; ++i) expected += kLongLine + "\r\n";
  EXPECT_EQ(readFile(path), expected);
}

TEST(ListingFile, LineLongerThanTheBufferArrivesWhole) {
  TempDir dir;
  const auto path = dir / "long.asm";
  const std::string text(1300, 'x');
  BlockListing listing;
  listing.create(path.string());
  listing.writeLine(text);
  EXPECT_EQ(std::filesystem::file_size(path), 1024u);
  listing.close();
  EXPECT_EQ(readFile(path), text + "\r\n");
}

TEST(ListingFile, CreateEmptiesAnOldFile) {
  TempDir dir;
  dir.write("blck_3.asm", std::string(100000, 'o'));
  BlockListing listing;
  listing.create((dir / "blck_3.asm").string());
  listing.writeLine(kOriginLine);
  listing.close();
  EXPECT_EQ(dir.read("blck_3.asm"), "  ORG 0000H\r\n");
}

TEST(ListingFile, EndingWritesOutBufferedLinesWithoutEnd) {
  TempDir dir;
  const auto path = dir / "blck_5.asm";
  BlockListing listing;
  listing.create(path.string());
  listing.writeLine(kOriginLine);
  listing.writeLine(kLongLine);
  EXPECT_FALSE(listing.closeAtEnding().has_value());
  EXPECT_FALSE(listing.isOpen());
  EXPECT_EQ(readFile(path), "  ORG 0000H\r\n" + kLongLine + "\r\n");
  EXPECT_FALSE(listing.closeAtEnding().has_value()) << "a second close must not touch the file";
}

// The report goes to standard output; the death tests look at standard error.
void reportToStandardError() {
  ::dup2(2, 1);
}

TEST(ListingFileDeathTest, CreateInVanishedDirectoryIsPathNotFound) {
  TempDir dir;
  const auto vanishing = dir / "gone";
  std::filesystem::create_directory(vanishing);
  EXPECT_EXIT(
      {
        reportToStandardError();
        if (::chdir(vanishing.c_str()) != 0 || ::rmdir(vanishing.c_str()) != 0) ::_exit(99);
        BlockListing listing;
        listing.create("blck_0.asm");
      },
      ::testing::ExitedWithCode(kExitFailure), "\r\nPath not found in module TONEROM  at address");
}

TEST(ListingFileDeathTest, RefusedWriteGivesTheListingUpBeforeTheReport) {
  // The character device that is always full: every write is refused with ENOSPC.
  EXPECT_EXIT(
      {
        reportToStandardError();
        BlockListing listing;
        listing.create("/dev/full");
        for (int i = 0; i < 7; ++i) listing.writeLine(kLongLine);
      },
      ::testing::ExitedWithCode(kExitFailure),
      // One report only: the ending must not find the listing and try its write again.
      "^\r\nDevice I/O error in module TONEROM  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
}

}  // namespace
}  // namespace tonerom
