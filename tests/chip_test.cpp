// The chip sizes, parts and counts the command line names, and how a set's bytes are laid out
// on its chips.
#include "conversion/chip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonerom {
namespace {

// Sizes and parts are read in either case, and a part may carry a maker's letters before it and a
// version or speed after it, as in AT28C64B-15PU.
TEST(ChipSize, EverySizeAndPartByItsNamesInAnyCase) {
  const struct {
    std::vector<std::string> names;
    std::uint32_t kib;
  } kCases[] = {
      {{"8KiB", "8kib", "27C64", "2764", "27c64", "28C64", "AT28C64B-15PU"}, 8},
      {{"16KiB", "27C128", "27128"}, 16},
      {{"32KiB", "32KIB", "27C256", "27256", "28C256", "AT28C256-15PU"}, 32},
      {{"64KiB", "27C512", "27512", "M27C512-12", "m27c512-10f1", "27C512-"}, 64},
      {{"128KiB", "27C010", "27010", "27c010", "AM27C010-150", "27C1001", "28C010", "29C010",
        "AT29C010A-12", "29F010", "AM29F010B-70", "39SF010", "SST39SF010A-70-4C-PHE"},
       128},
      {{"256KiB", "27C020", "27020", "27C2001", "39SF020", "39sf020a"}, 256},
      {{"512KiB", "27C040", "27040", "M27C4001-10", "27C4001", "28C040", "29F040", "AM29F040B-90",
        "39SF040", "SST39SF040-70-4C-PHE"},
       512},
      {{"1MiB", "1mib", "1024KiB", "27C080", "27080", "M27C801-100", "27C801"}, 1024},
  };
  for (const auto& size : kCases) {
    for (const std::string& name : size.names) {
      const ChipChoice choice = parseChipSize(name);
      EXPECT_EQ(choice.chipBytes, size.kib * 1024) << name;
      EXPECT_EQ(choice.refusal, "") << name;
    }
  }
  // The part as the table names it, for the summary.
  EXPECT_EQ(parseChipSize("SST39SF040-70-4C-PHE").part, "39SF040");
  // A short form without the C is reported under the table's full name, while a plain size below
  // names no part at all.
  EXPECT_EQ(parseChipSize("27512").part, "27C512");
  EXPECT_EQ(parseChipSize("64KiB").part, "");
}

// A bare K or M could be bytes or the bits that part numbers count, so it is refused with the
// readings that exist. 256K is 256 KiB, or 256 / 8 = 32 KiB as a 27C256. 4096K has only the part
// reading, since no chip is 4 MiB, and 8K only the size, since 1 KiB is no chip.
TEST(ChipSize, ABareKOrMNamesItsReadings) {
  const struct {
    const char* given;
    const char* refusal;
  } kCases[] = {
      {"256K", "--chip 256K: 256KiB (one 256 KiB image) or 27C256 (32 KiB)?"},
      {"64k", "--chip 64k: 64KiB (two 64 KiB images) or 27C64 (8 KiB)?"},
      {"128K", "--chip 128K: 128KiB (one 128 KiB image) or 27C128 (16 KiB)?"},
      {"512K", "--chip 512K: 512KiB (one 512 KiB image) or 27C512 (64 KiB)?"},
      {"8K", "--chip 8K: 8KiB (sixteen 8 KiB images)?"},
      {"16K", "--chip 16K: 16KiB (eight 16 KiB images)?"},
      {"1024K", "--chip 1024K: 1MiB (one 1 MiB image) or 27C010 (128 KiB)?"},
      {"4096K", "--chip 4096K: 27C040 (512 KiB)?"},
      {"1M", "--chip 1M: 1MiB (one 1 MiB image) or 27C010 (128 KiB)?"},
      {"8m", "--chip 8m: 27C080 (1 MiB)?"},
  };
  for (const auto& bare : kCases) {
    const ChipChoice choice = parseChipSize(bare.given);
    EXPECT_EQ(choice.chipBytes, std::nullopt) << bare.given;
    EXPECT_EQ(choice.refusal, bare.refusal);
  }
}

// Near misses of each kind: sizes that are no chip, leading zeros, signs, spaces, a number too
// long for 64 bits, and parts with too many letters before or after. Three letters in front pass
// in SST39SF040, but four in ABCD27C512 do not.
TEST(ChipSize, WhatIsNoChipIsRefusedNamingTheSizesAndParts) {
  for (const char* given :
       {"",        "4KiB",    "2MiB",        "2048KiB",  "12KiB", "24KiB",
        "100K",    "08KiB",   "8 KiB",       "8KiBx",    "27C32", "27C1024",
        "27C",     "256",     "32KB",        "-8KiB",    "+8KiB", "99999999999999999999KiB",
        "3M",      "27801",   "ABCD27C512",  "27C512AB", "28256", "29F020",
        "39SF080", "-27C512", "39SF010AB-70"}) {
    const ChipChoice choice = parseChipSize(given);
    EXPECT_EQ(choice.chipBytes, std::nullopt) << given;
    // The given text is quoted as it came, so even the empty one shows up, as ''.
    EXPECT_EQ(choice.refusal,
              "--chip '" + std::string(given) +
                  "': a chip is 8KiB, 16KiB, 32KiB, 64KiB, 128KiB, 256KiB, 512KiB or 1MiB, or a "
                  "part: 27C64 to 27C080, 27C801, 27C1001 to 27C4001, 28C64 to 28C040, 29C010, "
                  "29F010, 29F040, 39SF010 to 39SF040");
  }
}

// Without a count the chips cover 128 KiB, and at least one is used: 16 KiB chips give 8, a 512
// KiB chip gives 1. Without a size each chip is 8 KiB. When both are given they stand as they are,
// even if the set is smaller than 128 KiB, as with one 27C512.
TEST(ChipSet, TheCountAndTheSizeMakeTheSet) {
  const struct {
    std::optional<std::string_view> chip;
    std::optional<std::string_view> chips;
    std::uint32_t chipBytes = 0;
    std::uint32_t count = 0;
  } kCases[] = {
      {std::nullopt, std::nullopt, 8192, 16},
      {std::nullopt, "16", 8192, 16},
      {std::nullopt, "1", 8192, 1},
      {std::nullopt, "64", 8192, 64},
      {"27C010", std::nullopt, 131072, 1},
      {"27C512", "2", 65536, 2},
      {"27C512", std::nullopt, 65536, 2},
      {"16KiB", std::nullopt, 16384, 8},
      {"27C040", std::nullopt, 524288, 1},
      {"27C020", std::nullopt, 262144, 1},
      {"27C010", "4", 131072, 4},
      {"27C080", "8", 1048576, 8},
      {"256KiB", "32", 262144, 32},
      {"27C512", "1", 65536, 1},
  };
  for (const auto& set : kCases) {
    const ChipSetChoice choice = chipSetFor(set.chip, set.chips);
    EXPECT_EQ(choice.refusal, "");
    EXPECT_EQ(choice.set, (ChipSet{set.chipBytes, set.count}))
        << set.chip.value_or("-") << " " << set.chips.value_or("-");
  }
}

// The count must be plain digits from 1 to 64. 4294967297 is 2^32 + 1, which would pass as 1 if it
// were cut to 32 bits.
TEST(ChipSet, CountsAndSetsBeyondTheBoundsAreRefused) {
  for (const char* count : {"0", "65", "two", "-1", "4x", "", "+4", " 4", "4294967297"}) {
    EXPECT_EQ(
        chipSetFor(std::nullopt, count).refusal,
        "--chips '" + std::string(count) + "': the number of chips is a whole number, 1 to 64")
        << count;
  }
  // Each count is allowed by itself; it is the product that passes 8 MiB. 17 chips of 512 KiB make
  // 8704 KiB, told as 8.5 MiB.
  const std::pair<std::pair<const char*, const char*>, const char*> kTooLarge[] = {
      {{"27C080", "9"}, "--chips 9 --chip 27C080: 9 MiB; a set holds at most 8 MiB"},
      {{"512KiB", "17"}, "--chips 17 --chip 512KiB: 8.5 MiB; a set holds at most 8 MiB"},
      {{"27C020", "33"}, "--chips 33 --chip 27C020: 8.25 MiB; a set holds at most 8 MiB"},
      {{"1MiB", "64"}, "--chips 64 --chip 1MiB: 64 MiB; a set holds at most 8 MiB"},
  };
  for (const auto& [given, refusal] : kTooLarge) {
    EXPECT_EQ(chipSetFor(given.first, given.second).refusal, refusal);
  }
  // Exactly 8 MiB is still allowed.
  EXPECT_EQ(chipSetFor("27C080", "8").refusal, "");
}

// The size in parentheses is that of the whole set, not of one chip: four of 128 KiB are 512 KiB.
// A single chip without a part has no parentheses, as both sizes would be the same.
TEST(ChipSet, DescribedForTheSummary) {
  EXPECT_EQ(describeSet({524288, 1}, "27C040"), "one 27C040 (512 KiB)");
  EXPECT_EQ(describeSet({131072, 4}, "27C010"), "four 27C010 (512 KiB)");
  EXPECT_EQ(describeSet({1048576, 5}, "27C080"), "five 27C080 (5 MiB)");
  EXPECT_EQ(describeSet({524288, 3}, "39SF040"), "three 39SF040 (1.5 MiB)");
  EXPECT_EQ(describeSet({8192, 64}, ""), "64 chips of 8 KiB (512 KiB)");
  EXPECT_EQ(describeSet({524288, 1}, ""), "one chip of 512 KiB");
}

// Chips of 8 KiB are called blck_ and numbered in hex, the others chip_ and numbered in decimal,
// so the last of 64 is blck_3F in one set and chip_63 in the other.
TEST(ChipLayout, ChipsHoldTheSetInOrderEveryByteTheRuns) {
  const struct {
    ChipSet set;
    const char* first = nullptr;
    const char* last = nullptr;
  } kCases[] = {
      {{8192, 16}, "blck_0", "blck_F"},    {{8192, 64}, "blck_0", "blck_3F"},
      {{8192, 1}, "blck_0", "blck_0"},     {{16384, 8}, "chip_0", "chip_7"},
      {{65536, 2}, "chip_0", "chip_1"},    {{524288, 1}, "chip_0", "chip_0"},
      {{131072, 4}, "chip_0", "chip_3"},   {{1048576, 8}, "chip_0", "chip_7"},
      {{131072, 64}, "chip_0", "chip_63"},
  };
  for (const auto& each : kCases) {
    const ChipLayout layout(each.set);
    std::vector<std::uint8_t> bytes(each.set.bytes());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // i * 7 alone repeats every 256 bytes and would make all chips alike. The i / 251 term
      // shifts the pattern, so that the second 8 KiB chip starts with 32 where the first starts
      // with 0, and swapped chips show.
      bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    ASSERT_EQ(layout.chips(), static_cast<int>(each.set.chips));
    EXPECT_EQ(layout.name(0), each.first);
    EXPECT_EQ(layout.fileName(layout.chips() - 1, "hex"), std::string(each.last) + ".hex");
    std::vector<std::uint8_t> joined;
    for (int chip = 0; chip < layout.chips(); ++chip) {
      const auto part = layout.chip(bytes, chip);
      ASSERT_EQ(part.size(), each.set.chipBytes);
      joined.insert(joined.end(), part.begin(), part.end());
    }
    // Joined in order, the parts must give back the whole set, so no byte is lost, doubled or
    // moved.
    EXPECT_EQ(joined, bytes) << each.first;
  }
}

}  // namespace
}  // namespace tonerom
