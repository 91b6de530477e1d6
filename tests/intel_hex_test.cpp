// The Intel HEX text of a block, against records worked out by hand, and of every chip size
// against what srec_cat reads back.
#include "conversion/intel_hex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/host.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

TEST(IntelHex, SixteenByteRecordsThenTheEnd) {
  std::array<std::uint8_t, kPositionsPerBlock> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  bytes[kPositionsPerBlock - 1] = 0x00;
  IntelHexText text{};
  composeIntelHex(bytes, text);
  const std::string_view hex(text.data(), text.size());
  EXPECT_EQ(hex.size(), 23053U);
  EXPECT_EQ(hex.substr(0, 45), ":10000000000102030405060708090A0B0C0D0E0F78\r\n");
  EXPECT_EQ(hex.substr(45, 45), ":10001000101112131415161718191A1B1C1D1E1F68\r\n");
  // 0x1FF0: the bytes F0 to FE and the last one set to 00.
  EXPECT_EQ(hex.substr(511 * 45, 45), ":101FF000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFE0068\r\n");
  EXPECT_EQ(hex.substr(512 * 45), ":00000001FF\r\n");
  // Every record: a colon, and bytes that sum to 0 modulo 256.
  for (std::size_t record = 0; record < 512; ++record) {
    const std::string_view line = hex.substr(record * 45, 43);
    ASSERT_EQ(line[0], ':');
    unsigned sum = 0;
    for (std::size_t at = 1; at < line.size(); at += 2) {
      sum += std::stoul(std::string(line.substr(at, 2)), nullptr, 16);
    }
    EXPECT_EQ(sum % 256, 0U) << line;
  }
}

// The pieces writeHex hands on: a 64 KiB piece of the bytes each, the end record with the
// last, joined the whole image; a refused piece is the last handed on.
TEST(IntelHex, PiecesOfAtMost64KiBJoinToTheWholeImage) {
  const struct {
    std::size_t bytes;
    std::size_t pieces;
  } cases[] = {{8192, 1}, {0x10000, 1}, {0x10010, 2}, {0x80000, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<std::uint8_t> bytes(c.bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    std::string whole(intelHexLength(bytes.size()), '\0');
    composeIntelHex(bytes, whole);
    std::vector<char> piece;
    std::string joined;
    std::size_t pieces = 0;
    composeIntelHexPieces(bytes, piece, [&](std::span<const char> text) {
      // Each piece past the first begins with its upper address.
      EXPECT_EQ(std::string_view(text.data(), text.size()).starts_with(":02000004"), pieces > 0);
      ++pieces;
      joined.append(text.data(), text.size());
      return true;
    });
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_TRUE(joined == whole);
    EXPECT_TRUE(joined.ends_with(":00000001FF\r\n"));
    pieces = 0;
    composeIntelHexPieces(bytes, piece, [&](std::span<const char> /*text*/) {
      ++pieces;
      return false;
    });
    EXPECT_EQ(pieces, 1U);
  }
}

}  // namespace
}  // namespace tonerom

namespace tonerom {
namespace {

// Every chip size: the text srec_cat reads back is the bytes, and the upper address records
// stand exactly where the addresses pass each 64 KiB.
TEST(IntelHex, LargeImagesTakeExtendedLinearAddresses) {
  REQUIRE_PROGRAM("srec_cat", "srecord");
  testing::TempDir dir;
  for (const std::size_t kib : {8U, 16U, 32U, 64U, 128U, 256U, 512U}) {
    SCOPED_TRACE(kib);
    std::vector<std::uint8_t> bytes(kib * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 4099);
    }
    std::string text(intelHexLength(bytes.size()), '\0');
    composeIntelHex(bytes, text);
    dir.write("image.hex", text);
    const std::string back = testing::capture(
        "srec_cat " + testing::shellQuote((dir / "image.hex").string()) + " -intel -o - -binary");
    EXPECT_TRUE(back == std::string(bytes.begin(), bytes.end()));
    std::size_t records = 0;
    std::vector<std::string> upper;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
      ++records;
      const std::string line = text.substr(at, text.find('\n', at) + 1 - at);
      if (line.starts_with(":02000004")) upper.push_back(line);
    }
    std::vector<std::string> expected;
    for (std::size_t segment = 1; segment < (bytes.size() + 0xFFFF) / 0x10000; ++segment) {
      // The checksum of 02 00 00 04 00 nn.
      const auto sum = static_cast<unsigned>(-(6 + segment) & 0xFFU);
      char line[32];
      (void)std::snprintf(line, sizeof line, ":02000004%04zX%02X\r\n", segment, sum);
      expected.emplace_back(line);
    }
    EXPECT_EQ(upper, expected);
    EXPECT_EQ(records, bytes.size() / 16 + expected.size() + 1);
    EXPECT_TRUE(text.ends_with(":00000001FF\r\n"));
  }
}

}  // namespace
}  // namespace tonerom
