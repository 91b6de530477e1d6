// The Intel HEX text of a block, against records worked out by hand.
#include "conversion/intel_hex.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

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

}  // namespace
}  // namespace tonerom
