// --chip, --chips, the checksum sheet and --preview through the built binary: the images of
// every chip size are the listings' bytes in order, every byte of every chip the run's, the HEX
// gives the binary back through srec_cat, the sheet agrees with the crc32 command (zlib's CRC)
// and a plain sum, and the preview sounds the listings' bytes at the input's rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The bytes the listings hold, read back from their DB lines, as many listings as there are.
std::string listingBytes(const TempDir& dir) {
  std::string bytes;
  for (int block = 0; dir.exists(listingName(block)); ++block) {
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
    EXPECT_EQ(run.error, burnLinesFrom(dir.read("blck_sums.txt"), size.part));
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
    ASSERT_EQ(listings.size(), std::max<std::size_t>(131072U, size.bytes));
    EXPECT_TRUE(joined == listings);
    dir.write("all", joined);
    sheet += sheetLine("all", dir / "all").replace(0, 3, "set");
    EXPECT_EQ(dir.read("blck_sums.txt"), sheet);
    EXPECT_FALSE(dir.exists("blck_preview.wav"));
  }
}

// A set larger than the 131072 bytes: one 27C040 and four 27C010 hold the same 524288 bytes,
// made here by hand from the input and the window: 64 listings counting on, each chip image a
// whole chip of them, the HEX read back, the sheet as zlib's CRC gives it, and the listings
// assembled by two assemblers into the same bytes.
TEST(ChipsBinary, ALargeSetHoldsItsBytesMadeByHand) {
  REQUIRE_PROGRAM("srec_cat", "srecord");
  REQUIRE_PROGRAM("crc32", "libarchive-zip-perl");
  constexpr int kSet = 524288;
  std::string input = distinctBytes(400000);  // shorter than the set: zeros past its end
  std::vector<int> values(kSet);
  std::string expected(kSet, '\0');
  for (int i = 0; i < kSet; ++i) {
    const int position = i + 1;
    const int byte = i < static_cast<int>(input.size()) ? static_cast<unsigned char>(input[i]) : 0;
    values[i] = position >= 1000.5 && position <= 450000 ? byte : 128;
    expected[i] = static_cast<char>(values[i]);
  }
  const struct {
    std::vector<std::string> set;
    int chips;
  } kCases[] = {{{"--chip", "27C040"}, 1}, {{"--chips", "4", "--chip", "AM27C010-150"}, 4}};
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.chips);
    TempDir dir;
    dir.write("working.wav", input);
    std::vector<std::string> arguments = {"--bin", "--hex", "--low", "1000.5", "--high", "450000"};
    arguments.insert(arguments.end(), each.set.begin(), each.set.end());
    const RunResult run = runIn(dir, arguments);
    ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;
    EXPECT_EQ(run.output, "low = 1000.5\r\nhigh = 450000\r\n" + progressLines(1, 64));
    EXPECT_EQ(run.error,
              burnLinesFrom(dir.read("blck_sums.txt"), each.chips == 1 ? "27C040" : "27C010"));
    for (int block = 0; block < 64; ++block) {
      ASSERT_TRUE(dir.read(listingName(block)) == expectedListing(values, block)) << block;
    }
    EXPECT_FALSE(dir.exists("blck_40.asm"));
    EXPECT_TRUE(dir.read("blck_3F.asm").ends_with("; 7FFF0\r\n  END\r\n"));
    const int chipBytes = kSet / each.chips;
    std::string sheet;
    for (int chip = 0; chip < each.chips; ++chip) {
      const std::string name = "chip_" + std::to_string(chip);
      const std::string bin = dir.read(name + ".bin");
      EXPECT_TRUE(bin == expected.substr(static_cast<std::size_t>(chip) * chipBytes, chipBytes))
          << name;
      EXPECT_TRUE(capture("srec_cat " + shellQuote((dir / (name + ".hex")).string()) +
                          " -intel -o - -binary") == bin)
          << name;
      sheet += sheetLine(name, dir / (name + ".bin"));
    }
    EXPECT_FALSE(dir.exists("chip_" + std::to_string(each.chips) + ".bin"));
    dir.write("all", expected);
    sheet += sheetLine("all", dir / "all").replace(0, 3, "set");
    EXPECT_EQ(dir.read("blck_sums.txt"), sheet);
    if (each.chips != 1) continue;
    // The listings are the same text in both sets: assembled once.
    for (const auto& [program, command] :
         {std::pair<std::string, std::string>{"pasmo", "pasmo --bin \"$f\" \"$f.bin\""},
          {"z80asm", "z80asm -i \"$f\" -o \"$f.bin\""}}) {
      if (!onPath(program)) {
        ADD_FAILURE() << program << " is needed (Debian package " << program << ")";
        continue;
      }
      const std::string script = "cd " + shellQuote(dir.path().string()) +
                                 " && for b in $(seq 0 63); do f=$(printf 'blck_%X.asm' $b); " +
                                 command + " >>assembler.log 2>&1 || exit 1; done";
      ASSERT_EQ(std::system(script.c_str()), 0) << program << ": " << dir.read("assembler.log");
      std::string assembled;
      for (int block = 0; block < 64; ++block) assembled += dir.read(listingName(block) + ".bin");
      EXPECT_TRUE(assembled == expected) << program;
    }
  }
}

// A smaller set converts only its bytes; 8 KiB chips are named after their listings in any
// number; a plain run takes a set too.
TEST(ChipsBinary, ASetConvertsItsBytesAndNoMore) {
  const struct {
    std::vector<std::string> set;
    int listings;
    std::vector<std::string> images;
  } kCases[] = {
      {{"--chips", "1", "--chip", "27C512", "--bin"}, 8, {"chip_0.bin"}},
      {{"--chips", "1"}, 1, {}},
      {{"--chips", "1", "--bin"}, 1, {"blck_0.bin"}},
      {{"--chips", "64", "--bin"}, 64, {"blck_0.bin", "blck_F.bin", "blck_10.bin", "blck_3F.bin"}},
      {{"--chips", "2", "--chip", "27C512", "--bin"}, 16, {"chip_0.bin", "chip_1.bin"}},
  };
  const std::string input = distinctBytes(600000);
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.listings);
    TempDir dir;
    dir.write("working.wav", input);
    std::vector<std::string> arguments = {"--low", "1", "--high", "8388608"};
    arguments.insert(arguments.end(), each.set.begin(), each.set.end());
    const RunResult run = runIn(dir, arguments);
    ASSERT_EQ(run.exit, (Exit{0, 0})) << run.error;
    EXPECT_TRUE(run.output.ends_with(progressLines(1, each.listings)));
    EXPECT_EQ(run.output.find("block  " + std::to_string(each.listings + 1) + " "),
              std::string::npos);
    EXPECT_TRUE(dir.exists(listingName(each.listings - 1)));
    EXPECT_FALSE(dir.exists(listingName(each.listings)));
    const std::string bytes = listingBytes(dir);
    EXPECT_TRUE(bytes == input.substr(0, static_cast<std::size_t>(each.listings) * 8192));
    std::string joined;
    for (const std::string& image : each.images) EXPECT_TRUE(dir.exists(image)) << image;
    if (!each.images.empty() && each.images.size() <= 2) {
      for (const std::string& image : each.images) joined += dir.read(image);
      EXPECT_TRUE(joined == bytes);
    }
  }
}

// After a complete run, the listings of an earlier, larger set beyond this count and the images
// of another layout are gone, and named.
TEST(ChipsBinary, ASmallerSetRemovesWhatALargerOneLeft) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(600000));
  ASSERT_EQ(runIn(dir, {"--chips", "64", "--bin", "--low", "1", "--high", "9e6"}).exit,
            (Exit{0, 0}));
  ASSERT_TRUE(dir.exists("blck_3F.bin") && dir.exists("blck_3F.asm"));
  const RunResult larger = runIn(dir, {"--chip", "27C040", "--hex", "--low", "1", "--high", "9e6"});
  ASSERT_EQ(larger.exit, (Exit{0, 0}));
  EXPECT_EQ(larger.error, "tonerom: removed 64 .bin images of an earlier set\n" +
                              burnLinesFrom(dir.read("blck_sums.txt"), "27C040", "hex"));
  const RunResult plain = runIn(dir, {"--low", "1", "--high", "9e6"});
  ASSERT_EQ(plain.exit, (Exit{0, 0}));
  EXPECT_EQ(plain.error,
            "tonerom: removed chip_0.hex, blck_sums.txt and 48 listings of an earlier set\n");
  std::vector<std::string> left = dir.names();
  EXPECT_EQ(left.size(), 17U);  // the sixteen listings and working.wav
  EXPECT_FALSE(dir.exists("blck_10.asm"));
}

// The largest set leaves more names than one read of the directory returns: every one of them
// is found.
TEST(ChipsBinary, TheLargestSetsListingsAreAllRemoved) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(1000));
  ASSERT_EQ(runIn(dir, {"--chips", "8", "--chip", "27C080", "--low", "1", "--high", "1"}).exit,
            (Exit{0, 0}));
  ASSERT_TRUE(dir.exists("blck_3FF.asm"));
  const RunResult plain = runIn(dir, {"--low", "1", "--high", "1"});
  ASSERT_EQ(plain.exit, (Exit{0, 0}));
  EXPECT_EQ(plain.error, "tonerom: removed 1008 listings of an earlier set\n");
  EXPECT_EQ(dir.names().size(), 17U);  // the sixteen listings and working.wav
}

// Refused with status 2 and one line before anything is opened: the directory stays empty.
TEST(ChipsBinary, ASetThatIsNoneIsRefusedBeforeAnythingIsOpened) {
  const std::pair<std::vector<std::string>, std::string> kCases[] = {
      {{"--chips", "9", "--chip", "27C080", "--bin"},
       "tonerom: --chips 9 --chip 27C080: 9 MiB; a set holds at most 8 MiB\n"},
      {{"--chip", "27C512", "--chip", "27C512"},
       "tonerom: --chip '27C512' and --chip '27C512': one set of chips at a time\n"},
      {{"--prepare", "none.wav", "--chips", "65"},
       "tonerom: --chips '65': the number of chips is a whole number, 1 to 64\n"
       "Try 'tonerom --help' for more information.\n"},
      {{"--info", "--chip", "2MiB"},
       "tonerom: --chip '2MiB': a chip is 8KiB, 16KiB, 32KiB, 64KiB, 128KiB, 256KiB, 512KiB or "
       "1MiB, or a part: 27C64 to 27C080, 27C801, 27C1001 to 27C4001, 28C64 to 28C040, 29C010, "
       "29F010, 29F040, 39SF010 to 39SF040\n"
       "Try 'tonerom --help' for more information.\n"},
  };
  for (const auto& [arguments, refusal] : kCases) {
    SCOPED_TRACE(refusal);
    TempDir dir;
    const RunResult run = runIn(dir, arguments);
    EXPECT_EQ(run.exit, (Exit{2, 0}));
    EXPECT_EQ(run.error, refusal);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(dir.names().empty());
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

// The preview holds the listings' bytes, of the whole set, at working.wav's rate, or 8000 Hz for
// bytes without a WAVE header; alone it writes no sheet.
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
    std::size_t bytes;
  } kCases[] = {
      {wave, {"--preview"}, 11025, false, 131072},
      {distinctBytes(70000), {"--preview", "--low", "100", "--high", "9e4"}, 8000, false, 131072},
      {wave, {"--preview", "--bin", "--chip", "512KiB"}, 11025, true, 524288},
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
    ASSERT_EQ(file.size(), 44U + preview.bytes);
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
