// --chip, the checksum sheet and --preview through the built binary: the images of every chip
// size are the listings' bytes in order (the rest of a large chip erased), the HEX gives the
// binary back through srec_cat, the sheet agrees with the crc32 command and a plain sum, and
// the preview sounds the listings' bytes at the input's rate.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/host.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

// The 131072 bytes the listings hold, read back from their DB lines.
std::string listingBytes(const TempDir& dir) {
  std::string bytes;
  for (int block = 0; block < 16; ++block) {
    std::istringstream listing(dir.read(listingName(block)));
    for (std::string line; std::getline(listing, line);) {
      if (!line.starts_with("  DB ")) continue;
      std::istringstream values(line.substr(5, line.find(';') - 5));
      for (std::string value; std::getline(values, value, ',');) {
        bytes += static_cast<char>(std::stoi(value));
      }
    }
  }
  return bytes;
}

unsigned sum16(const std::string& bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), 0U,
                         [](unsigned sum, char c) { return sum + static_cast<unsigned char>(c); }) &
         0xFFFFU;
}

// What the sheet should say of a file, from the crc32 command and a plain sum.
std::string sheetLine(const std::string& name, const std::filesystem::path& file) {
  const std::string bytes = readFile(file);
  const std::string crc = capture("crc32 " + shellQuote(file.string()));
  return name + " " + std::to_string(bytes.size()) + " " + hex(sum16(bytes), 4) + " " +
         hex(static_cast<unsigned>(std::stoul(crc, nullptr, 16)), 8) + "\n";
}

RunResult runIn(const TempDir& dir, std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  return runTonerom(dir.path(), options);
}

TEST(ChipsBinary, EverySizeHoldsTheListingsInOrder) {
  REQUIRE_PROGRAM("srec_cat", "srecord");
  REQUIRE_PROGRAM("crc32", "libarchive-zip-perl");
  const struct {
    const char* chip = "";
    std::size_t bytes = 0;
    int chips = 0;
    const char* stem = "";
    const char* part = "";  // as the files to burn name it
  } kCases[] = {
      {"8KiB", 8192, 16, "blck_"},
      {"27C128", 16384, 8, "chip_", "27C128"},
      {"32kib", 32768, 4, "chip_"},
      {"27512", 65536, 2, "chip_", "27C512"},
      {"128KiB", 131072, 1, "chip_"},
      {"256KiB", 262144, 1, "chip_"},
      {"27C040", 524288, 1, "chip_", "27C040"},
  };
  for (const auto& size : kCases) {
    SCOPED_TRACE(size.chip);
    TempDir dir;
    dir.write("working.wav", distinctBytes(100000));
    const RunResult run =
        runIn(dir, {"--bin", "--hex", "--chip", size.chip, "--low", "45", "--high", "90000"});
    ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;
    // The erased rest, then the files to burn.
    EXPECT_EQ(run.error, (size.bytes > 131072
                              ? "tonerom: chip_0: the listings' 131072 bytes, then 0xFF (erased) "
                                "up to " +
                                    std::to_string(size.bytes / 1024) + " KiB\n"
                              : "") +
                             burnLinesFrom(dir.read("blck_sums.txt"), size.part));
    std::string joined;
    std::string sheet;
    for (int chip = 0; chip < size.chips; ++chip) {
      const std::string name = size.stem + std::string(1, "0123456789ABCDEF"[chip]);
      const std::string bin = dir.read(name + ".bin");
      ASSERT_EQ(bin.size(), size.bytes) << name;
      EXPECT_TRUE(capture("srec_cat " + shellQuote((dir / (name + ".hex")).string()) +
                          " -intel -o - -binary") == bin)
          << name;
      joined += bin;
      sheet += sheetLine(name, dir / (name + ".bin"));
    }
    const std::string listings = listingBytes(dir);
    ASSERT_EQ(listings.size(), 131072U);
    EXPECT_TRUE(joined.substr(0, 131072) == listings);
    EXPECT_EQ(joined.find_first_not_of('\xFF', 131072), std::string::npos);
    dir.write("all", joined);
    sheet += sheetLine("all", dir / "all").replace(0, 3, "set");
    EXPECT_EQ(dir.read("blck_sums.txt"), sheet);
    EXPECT_FALSE(dir.exists("blck_preview.wav"));
  }
}

// The sheet goes with every run that writes images, --hex alone too; it names the chips by the
// images' names without extension.
TEST(ChipsBinary, TheSheetComesWithEitherKind) {
  for (const char* kind : {"--bin", "--hex"}) {
    TempDir dir;
    dir.write("working.wav", distinctBytes(3000));
    ASSERT_EQ(runIn(dir, {kind, "--chip", "64KiB", "--low", "1", "--high", "131072"}).exit,
              (Exit{0, 0}));
    const std::string sheet = dir.read("blck_sums.txt");
    EXPECT_TRUE(sheet.starts_with("chip_0 65536 ")) << sheet;
    EXPECT_NE(sheet.find("\nchip_1 65536 "), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\nset 131072 "), std::string::npos) << sheet;
    EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '\n'), 3);
  }
}

// The preview holds the listings' bytes, never a large chip's erased rest, at working.wav's
// rate, or 8000 Hz for bytes without a WAVE header; alone it writes no sheet.
TEST(ChipsBinary, ThePreviewSoundsTheListings) {
  std::string wave = "RIFF";
  const auto put = [&wave](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wave += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(36 + 50000, 4);
  wave += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(11025, 4);
  put(11025, 4);
  put(1, 2);
  put(8, 2);
  wave += "data";
  put(50000, 4);
  wave += distinctBytes(50000);
  const struct {
    std::string input;
    std::vector<std::string> arguments;
    std::uint32_t rate;
    bool sheet;
  } kCases[] = {
      {wave, {"--preview"}, 11025, false},
      {distinctBytes(70000), {"--preview", "--low", "100", "--high", "9e4"}, 8000, false},
      {wave, {"--preview", "--bin", "--chip", "512KiB"}, 11025, true},
  };
  for (const auto& preview : kCases) {
    SCOPED_TRACE(preview.rate);
    TempDir dir;
    dir.write("working.wav", preview.input);
    RunOptions options;
    options.arguments = preview.arguments;
    options.input = "45\r\n50044\r\n";
    ASSERT_EQ(runTonerom(dir.path(), options).exit, (Exit{0, 0}));
    const std::string file = dir.read("blck_preview.wav");
    ASSERT_EQ(file.size(), 44U + 131072U);
    EXPECT_TRUE(file.substr(44) == listingBytes(dir));
    const std::string path = shellQuote((dir / "blck_preview.wav").string());
    if (onPath("sox")) {
      EXPECT_EQ(capture("sox --i -r " + path), std::to_string(preview.rate) + "\n");
      EXPECT_EQ(capture("sox --i -b " + path), "8\n");
      EXPECT_EQ(capture("sox --i -c " + path), "1\n");
    }
    EXPECT_EQ(dir.exists("blck_sums.txt"), preview.sheet);
    if (preview.sheet) {
      // The preview is no chip of the sheet.
      EXPECT_EQ(dir.read("blck_sums.txt").find("preview"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tonerom::testing
