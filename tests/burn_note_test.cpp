// The files to burn, as a run tells them after its sheet.
#include "app/burn_note.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonerom {
namespace {

// Up to four chips get a line each, from five on one line gives the range, and a set line follows
// whenever there is more than one chip.
TEST(BurnLines, NameEachOfFewChipsAndTheRestAsOneRange) {
  // The second chip's small figures show the padding: sums print as four hex digits and CRCs as
  // eight, so 0x12 becomes 0012.
  const std::vector<ChipFigures> two = {{"chip_0.bin", 65536, 0xFDFC, 0x7CE38ED3},
                                        {"chip_1.bin", 65536, 0x0012, 0x0000ABCD}};
  EXPECT_EQ(
      burnLines(two, "27C512", 0x12345678),
      (std::vector<std::string>{"burn chip_0.bin (27C512, 64 KiB, sum FDFC, CRC-32 7CE38ED3)",
                                "burn chip_1.bin (27C512, 64 KiB, sum 0012, CRC-32 0000ABCD)",
                                "set of 2, CRC-32 12345678; blck_sums.txt holds the figures"}));
  // No part named: none shown; one chip: no set line.
  EXPECT_EQ(burnLines(std::vector<ChipFigures>{{"chip_0.hex", 1024 * 1024, 1, 2}}, "", 0),
            (std::vector<std::string>{"burn chip_0.hex (1 MiB, sum 0001, CRC-32 00000002)"}));
  // Sixteen chips of 8192 bytes fold into one line that gives their count and size, without sums
  // or CRCs.
  std::vector<ChipFigures> blocks;
  for (const char* name :
       {"blck_0.bin", "blck_1.bin", "blck_2.bin", "blck_3.bin", "blck_4.bin", "blck_5.bin",
        "blck_6.bin", "blck_7.bin", "blck_8.bin", "blck_9.bin", "blck_A.bin", "blck_B.bin",
        "blck_C.bin", "blck_D.bin", "blck_E.bin", "blck_F.bin"}) {
    blocks.push_back({name, 8192, 0, 0});
  }
  EXPECT_EQ(
      burnLines(blocks, "", 0xDEADBEEF),
      (std::vector<std::string>{"burn blck_0.bin ... blck_F.bin (sixteen 8 KiB images)",
                                "set of 16, CRC-32 DEADBEEF; blck_sums.txt holds the figures"}));
  // Five is the smallest count folded here; the count is now a digit, and the part goes last.
  blocks.resize(5);
  EXPECT_EQ(burnLines(blocks, "27C64", 1).front(),
            "burn blck_0.bin ... blck_4.bin (5 8 KiB images, 27C64)");
  // Four chips are still named singly: four lines and the set line make five.
  blocks.resize(4);
  EXPECT_EQ(burnLines(blocks, "", 1).size(), 5U);
  EXPECT_TRUE(burnLines({}, "", 0).empty());
}

}  // namespace
}  // namespace tonerom
