// The chip sizes the command line names, and how the run's bytes are laid out on them.
#include "conversion/chip.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace tonerom {
namespace {

TEST(ChipSize, EverySizeByItsNamesInAnyCase) {
  const struct {
    std::vector<std::string> names;
    std::uint32_t kib;
  } kCases[] = {
      {{"8KiB", "8kib", "27C64", "2764", "27c64"}, 8},
      {{"16KiB", "27C128", "27128"}, 16},
      {{"32KiB", "32KIB", "27C256", "27256"}, 32},
      {{"64KiB", "27C512", "27512"}, 64},
      {{"128KiB", "27C010", "27010", "27c010"}, 128},
      {{"256KiB", "27C020", "27020"}, 256},
      {{"512KiB", "27C040", "27040"}, 512},
  };
  for (const auto& size : kCases) {
    for (const std::string& name : size.names) {
      const ChipChoice choice = parseChipSize(name);
      EXPECT_EQ(choice.chipBytes, size.kib * 1024) << name;
      EXPECT_EQ(choice.refusal, "") << name;
    }
  }
}

TEST(ChipSize, ABareKNamesItsReadings) {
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
      {"1024K", "--chip 1024K: 27C010 (128 KiB)?"},
      {"4096K", "--chip 4096K: 27C040 (512 KiB)?"},
  };
  for (const auto& bare : kCases) {
    const ChipChoice choice = parseChipSize(bare.given);
    EXPECT_EQ(choice.chipBytes, std::nullopt) << bare.given;
    EXPECT_EQ(choice.refusal, bare.refusal);
  }
}

TEST(ChipSize, WhatIsNoChipIsRefused) {
  for (const char* given :
       {"", "4KiB", "1024KiB", "24KiB", "100K", "08KiB", "8 KiB", "8KiBx", "27C32", "27C1024",
        "27C", "256", "32KB", "-8KiB", "+8KiB", "99999999999999999999KiB"}) {
    const ChipChoice choice = parseChipSize(given);
    EXPECT_EQ(choice.chipBytes, std::nullopt) << given;
    EXPECT_EQ(choice.refusal, "--chip '" + std::string(given) +
                                  "': a chip is 8KiB, 16KiB, ... 512KiB, or a part, 27C64 to "
                                  "27C040");
  }
}

TEST(ChipLayout, ChipsHoldTheRunInOrderAndTheRestErased) {
  std::vector<std::uint8_t> run(kRunBytes);
  for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const struct {
    std::uint32_t kib;
    int chips;
    const char* first;
    const char* last;
  } kCases[] = {
      {8, 16, "blck_0", "blck_F"},  {16, 8, "chip_0", "chip_7"},  {32, 4, "chip_0", "chip_3"},
      {64, 2, "chip_0", "chip_1"},  {128, 1, "chip_0", "chip_0"}, {256, 1, "chip_0", "chip_0"},
      {512, 1, "chip_0", "chip_0"},
  };
  for (const auto& size : kCases) {
    const ChipLayout layout(size.kib * 1024);
    ASSERT_EQ(layout.chips(), size.chips) << size.kib;
    EXPECT_EQ(layout.name(0), size.first);
    EXPECT_EQ(layout.fileName(size.chips - 1, "hex"), std::string(size.last) + ".hex");
    std::vector<std::uint8_t> joined;
    std::vector<std::uint8_t> image;
    for (int chip = 0; chip < layout.chips(); ++chip) {
      layout.compose(run, chip, image);
      ASSERT_EQ(image.size(), size.kib * 1024);
      joined.insert(joined.end(), image.begin(), image.end());
    }
    ASSERT_GE(joined.size(), run.size());
    EXPECT_TRUE(std::equal(run.begin(), run.end(), joined.begin())) << size.kib;
    EXPECT_TRUE(std::all_of(joined.begin() + kRunBytes, joined.end(), [](std::uint8_t byte) {
      return byte == 0xFF;
    })) << size.kib;
  }
}

}  // namespace
}  // namespace tonerom
