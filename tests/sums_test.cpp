// The checksum sheet against the crc32 command and a plain sum.
#include "conversion/sums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/host.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

using testing::hex;

TEST(Sums, TheCheckValueOfTheCommonCrc) {
  const std::string digits = "123456789";
  ChipSums sums;
  sums.add({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()});
  EXPECT_EQ(sums.crc32(), 0xCBF43926U);
  // The characters '1' to '9' are 49 to 57, which add up to 477, or 0x01DD.
  EXPECT_EQ(sums.sum16(), 0x01DD);
  EXPECT_EQ(ChipSums().crc32(), 0U);
}

// The tables against zlib's crc32 at every length around the eight-byte steps and at every
// start within them, the bytes handed over in pieces of every size; the set's sums, appended
// without reading the bytes again, against the same over all of them.
TEST(Sums, TheTablesAndTheAppendedSetAgreeWithZlib) {
  std::mt19937 random(131072);
  std::vector<std::uint8_t> bytes(70000);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  const auto zlibCrc = [](const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(
        ::crc32(::crc32(0, nullptr, 0), data, static_cast<uInt>(size)));
  };
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t size = 0; size < 40; ++size) {
      ChipSums sums;
      sums.add({bytes.data() + start, size});
      EXPECT_EQ(sums.crc32(), zlibCrc(bytes.data() + start, size)) << start << " " << size;
    }
  }
  for (const std::size_t piece : {1U, 3U, 8U, 13U, 512U, 8191U}) {
    ChipSums sums;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      sums.add({bytes.data() + at, std::min(piece, bytes.size() - at)});
    }
    EXPECT_EQ(sums.crc32(), zlibCrc(bytes.data(), bytes.size())) << piece;
  }
  ChipSums set;
  ChipSums read;
  std::size_t at = 0;
  for (const std::size_t size : {0U, 1U, 7U, 8192U, 0U, 33U, 61767U}) {
    ChipSums chip;
    chip.add({bytes.data() + at, size});
    set.append(chip);
    read.add({bytes.data() + at, size});
    at += size;
    EXPECT_EQ(set.crc32(), zlibCrc(bytes.data(), at)) << at;
    EXPECT_EQ(set.sum16(), read.sum16());
    EXPECT_EQ(set.size(), at);
  }
}

// Chips of several sizes, each against the crc32 command and a sum of its bytes; the set's line
// against the same over all of them in order.
TEST(Sums, TheSheetAgreesWithTheCrc32CommandAndAPlainSum) {
  REQUIRE_PROGRAM("crc32", "libarchive-zip-perl");
  testing::TempDir dir;
  const struct {
    const char* name;
    std::size_t size;
    unsigned seed;
  } kChips[] = {{"chip_0", 65536, 3},
                {"chip_1", 65536, 7},
                {"blck_0", 8192, 0},
                {"chip_9", 524288, 11},
                {"empty", 0, 0}};
  SumSheet sheet;
  std::string expected;
  std::string all;
  for (const auto& chip : kChips) {
    // Only the first third gets a pattern; the rest stays 0xFF. Adding i / 997 shifts the pattern
    // as it goes, so that it does not simply repeat every 256 bytes, and gives blck_0 some variety
    // although its seed is 0.
    std::vector<std::uint8_t> bytes(chip.size, 0xFF);
    for (std::size_t i = 0; i < bytes.size() / 3; ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * chip.seed + i / 997);
    }
    sheet.addChip(chip.name, bytes);
    const std::string text(bytes.begin(), bytes.end());
    all += text;
    dir.write(chip.name, text);
    // The command reads the same bytes back from disk, so the expected CRC owes nothing to the
    // code under test.
    const std::string crc =
        testing::capture("crc32 " + testing::shellQuote((dir / chip.name).string()));
    // The largest chip adds up to at most 524288 * 255, about 134 million, so the total cannot
    // overflow before it is cut to 16 bits.
    const unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0U) & 0xFFFFU;
    expected += std::string(chip.name) + " " + std::to_string(chip.size) + " " + hex(sum, 4) + " " +
                hex(std::stoul(crc, nullptr, 16), 8) + "\n";
  }
  dir.write("all", all);
  const std::string crc = testing::capture("crc32 " + testing::shellQuote((dir / "all").string()));
  // The cast matters where char is signed: a 0xFF byte would otherwise add -1 instead of 255.
  const unsigned sum = std::accumulate(all.begin(), all.end(), 0U, [](unsigned total, char c) {
    return total + static_cast<unsigned char>(c);
  });
  expected += "set " + std::to_string(all.size()) + " " + hex(sum & 0xFFFFU, 4) + " " +
              hex(std::stoul(crc, nullptr, 16), 8) + "\n";
  EXPECT_EQ(sheet.text(), expected);
}

}  // namespace
}  // namespace tonerom
