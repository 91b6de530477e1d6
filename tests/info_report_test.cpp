/*
 * Checks the text of the --info report without running the program: each test builds a sound file
 * as a string, reads its header through a source that counts reads, and composes the report from
 * that same source and header. Small helpers then take the text apart again into listing rows,
 * cells and suggested answers, with widths counted independently of the code under test. Positions
 * in the expected texts count from 1, so a byte at offset 44 is position 45. The header has to be
 * read before the report is composed, as the report takes the result of that walk.
 */
#include "info/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "wave_test_files.h"

namespace tonerom {
namespace {

using testing::eightBitMonoWave;
using testing::formatBody;
using testing::linesOf;
using testing::riffFile;
using testing::toneBytes;
using testing::WatchedSource;

// Both switches in all four combinations, so the loops below hold whichever member comes first.
constexpr ReportStyle kStyles[] = {{false, false}, {false, true}, {true, false}, {true, true}};

// Uses the default chip set, 131072 bytes in 16 listings; tests that need another set or the read
// counts call composeInfoReport themselves.
std::string report(const std::string& file, ReportStyle style = {}) {
  WatchedSource source(file);
  const WaveInfo wave = readWaveHeader(source);
  return composeInfoReport(source, wave, style);
}

// A row is known by the blank after the listing's name, so text that ends a sentence or a line
// with .asm is not taken for one.
std::vector<std::string> overviewRows(const std::string& text) {
  std::vector<std::string> rows;
  for (const std::string& line : linesOf(text)) {
    if (line.find(".asm ") != std::string::npos) rows.push_back(line);
  }
  return rows;
}

// Counted apart from displayColumns: code points once the colour sequences are gone.
std::size_t columnsOf(const std::string& line) {
  const std::string plain = std::regex_replace(line, std::regex("\x1b\\[[0-9;]*m"), "");
  std::size_t columns = 0;
  // Adds one for each byte that is not a UTF-8 continuation byte (10xxxxxx). A block mark stored
  // as E2 96 81 counts once, for E2; 96 and 81 add nothing.
  for (unsigned char byte : plain) columns += (byte & 0xC0) != 0x80;
  return columns;
}

// The cells between the bars, one string per cell so that UTF-8 marks compare whole.
std::vector<std::string> cellsOf(const std::string& row) {
  const std::string plain = std::regex_replace(row, std::regex("\x1b\\[[0-9;]*m"), "");
  // The first and the last bar bound the cells, so a bar between them would count as a cell. The
  // row must have both. Colour is stripped first, which means that compared cells differ by their
  // marks alone.
  const std::size_t open = plain.find('|');
  const std::size_t close = plain.rfind('|');
  std::vector<std::string> cells;
  for (std::size_t i = open + 1; i < close;) {
    std::size_t length = 1;
    // Takes in the continuation bytes of a multi-byte mark, stopping at the closing bar.
    while (i + length < close && (static_cast<unsigned char>(plain[i + length]) & 0xC0) == 0x80) {
      ++length;
    }
    cells.push_back(plain.substr(i, length));
    i += length;
  }
  return cells;
}

// Gives the value of the first suggested answer of that name, as text. The 5 is the two blanks
// before the name and the three characters of " = " after it: for "low" the value starts at offset
// 8. "(none)" stands for a report without that line, and the cases below expect it by that word.
std::string answer(const std::string& text, const std::string& name) {
  for (const std::string& line : linesOf(text)) {
    if (line.starts_with("  " + name + " = ")) return line.substr(name.size() + 5);
  }
  return "(none)";
}

std::string withData(std::size_t dataBytes, std::uint16_t channels, std::uint16_t bits,
                     std::uint32_t rate = 22050) {
  return riffFile(
      {{"fmt ", formatBody(1, channels, rate, bits)}, {"data", toneBytes(dataBytes, 30)}});
}

// `count` empty chunks before `rest`.
std::vector<testing::Chunk> manyChunksThen(int count, const std::vector<testing::Chunk>& rest) {
  // An empty chunk is just its 8-byte header, so 10000 of them push what follows 80000 bytes
  // further on.
  std::vector<testing::Chunk> chunks(static_cast<std::size_t>(count), testing::Chunk{"JUNK", ""});
  chunks.insert(chunks.end(), rest.begin(), rest.end());
  return chunks;
}

// Holds the suggested low and high to the exact positions of the sound data that the run can
// convert. A low of 1 with a high of 0 is an empty range, the answer when there is nothing to
// keep; "(none)" on both means that no answers may be printed at all.
TEST(InfoReport, AnswersThatKeepTheSoundData) {
  struct Case {
    const char* name;
    std::string file;
    const char* low;
    const char* high;
    std::vector<std::string> said;  // pieces of the text
    bool warns;
  };
  const std::string fmt8 = formatBody(1, 1, 22050, 8);
  // The RIFF header takes 12 bytes, the fmt chunk 24 and the data chunk's header 8, so plain sound
  // starts at position 45 and 49956 bytes end at 44 + 49956 = 50000. A LIST of 70000 bytes adds
  // 70008, giving 70053. High stops at 131072: of a 200044-byte file the last 68972 bytes are cut,
  // 3.128 s at 22050 Hz. In the truncated case only the 100 bytes present count, not the 5000
  // declared. At the walk's limit, 139268 is 12 plus 17407 empty chunks of 8 bytes, so the data
  // chunk lies just behind it.
  const Case cases[] = {
      {"8-bit mono WAV",
       eightBitMonoWave(49956),
       "45",
       "50000",
       {"PCM, 8-bit unsigned, mono, 22050 Hz", "positions 45 to 50000 (49956 bytes, 2.266 s)",
        "positions 50001 to 131072 lie past the end of the file and read as 0"},
       false},
      {"16-bit stereo WAV",
       withData(40000, 2, 16, 44100),
       "45",
       "40044",
       {"PCM, 16-bit signed, stereo, 44100 Hz", "(40000 bytes, 0.227 s)",
        "not 8-bit unsigned mono PCM", "tonerom --prepare working.wav --force",
        "The cells show bytes, not the sound: the data is not 8-bit unsigned mono."},
       true},
      {"raw bytes",
       toneBytes(300, 20),
       "1",
       "300",
       {"No RIFF WAVE header: every byte of the file counts as sound data"},
       false},
      {"raw bytes past 131072",
       toneBytes(200000, 20),
       "1",
       "131072",
       {"the 68928 bytes past position 131072 are never converted"},
       false},
      {"data past 131072",
       eightBitMonoWave(200000),
       "45",
       "131072",
       {"the run cuts its last 68972 bytes (3.128 s)"},
       true},
      {"LIST chunk before data",
       riffFile({{"fmt ", fmt8}, {"LIST", std::string(70000, 'i')}, {"data", toneBytes(9, 9)}}),
       "70053",
       "70061",
       {"positions 70053 to 70061"},
       false},
      {"data cut short by the end of the file",
       riffFile({{"fmt ", fmt8}, {"data", toneBytes(100, 9), 5000}}, 5036),
       "45",
       "144",
       {"damaged or truncated", "data chunk at position 37 declares 5000 bytes"},
       true},
      {"an empty file", "", "1", "0", {"is empty", "Nothing to keep: the file is empty"}, false},
      {"data that starts past 131072",
       riffFile({{"fmt ", fmt8}, {"LIST", std::string(140000, 'i')}, {"data", toneBytes(9, 9)}}),
       "1",
       "0",
       {"starts at position 140053", "Nothing to keep"},
       true},
      {"no data chunk",
       riffFile({{"fmt ", fmt8}}),
       "1",
       "0",
       {"Nothing to keep: the file has no data chunk"},
       true},
      {"an empty data chunk",
       riffFile({{"fmt ", fmt8}, {"data", ""}}),
       "1",
       "0",
       {"Nothing to keep: the data chunk holds no bytes"},
       false},
      {"10000 empty chunks before the data",
       riffFile(manyChunksThen(10000, {{"fmt ", fmt8}, {"data", toneBytes(30000, 9)}})),
       "80045",
       "110044",
       {"positions 80045 to 110044"},
       false},
      // Where the sound lies is not known: no answers, as any would make it 128 if it were in.
      {"chunks past the walk's limit",
       riffFile(manyChunksThen(16383 + kMaxChunksPastWalkedBytes, {{"data", toneBytes(9, 9)}})),
       "(none)",
       "(none)",
       {"Sound data: not found, no data chunk within the first 139268 bytes; the walk stopped "
        "there",
        "No answers to suggest", "The cells show bytes, not the sound"},
       false},
      {"bytes that are no chunk before the data",
       riffFile({{"fmt ", fmt8}, {"\x01\x02\x03\x04", "abcd"}, {"data", toneBytes(9, 9)}}),
       "(none)",
       "(none)",
       {"no data chunk before position 37, where the walk met bytes that are no chunk header",
        "the bytes at position 37 are no chunk header", "No answers to suggest"},
       true},
      // Another sound format: no answers, and the command that makes it usable.
      {"FLAC",
       "fLaC" + toneBytes(5000, 9),
       "(none)",
       "(none)",
       {"A FLAC file, not RIFF WAVE", "tonerom --prepare working.wav --force",
        "No answers keep its sound", "not 8-bit samples"},
       false},
      {"AIFF",
       "FORM" + std::string("\0\0\x13\x88", 4) + "AIFF" + toneBytes(5000, 9),
       "(none)",
       "(none)",
       {"An AIFF file, not RIFF WAVE", "tonerom --prepare working.wav --force"},
       false},
      {"RIFF of another form",
       riffFile({{"data", toneBytes(100, 9)}}, {}, "AVI "),
       "(none)",
       "(none)",
       {"A RIFF file of form \"AVI \", not WAVE", "tonerom --prepare"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = report(c.file);
    EXPECT_EQ(answer(text, "low"), c.low) << text;
    EXPECT_EQ(answer(text, "high"), c.high) << text;
    for (const std::string& piece : c.said) {
      // Wrapping may put a line end where the piece has a blank.
      std::string flowing = std::regex_replace(text, std::regex("\n *"), " ");
      EXPECT_NE(flowing.find(piece), std::string::npos) << "no \"" << piece << "\" in\n" << text;
    }
    // Checked both ways: a case that should not warn fails if a warning appears.
    EXPECT_EQ(text.find("Warning:") != std::string::npos, c.warns) << text;
  }
}

TEST(InfoReport, LinesFitTheTerminalInEveryStyle) {
  // Inputs picked to stretch the lines: ordinary sound, raw bytes longer than the set, nothing at
  // all, declared sizes far beyond the real ones with 0 bits per sample, another sound format, and
  // a walk that stops at bytes that are no chunk.
  const std::string files[] = {
      eightBitMonoWave(49956),
      toneBytes(200000, 127),
      "",
      riffFile({{"fmt ", formatBody(0x55, 2, 44100, 0)}, {"data", toneBytes(9, 9), 99999999}},
               4000000000u),
      "OggS" + toneBytes(3000, 60),
      riffFile({{"\x01\x02\x03\x04", "abcd"}, {"data", toneBytes(9, 9)}}),
  };
  for (const std::string& file : files) {
    for (const ReportStyle style : kStyles) {
      SCOPED_TRACE(::testing::Message()
                   << file.size() << " bytes, utf8 " << style.utf8 << ", color " << style.color);
      const std::string text = report(file, style);
      EXPECT_EQ(text.find('\x1b') != std::string::npos, style.color);
      if (!style.utf8) {
        // Without UTF-8 the whole text has to stay ASCII, marks included. The assertion ends the
        // test at the first other byte instead of failing once per byte.
        for (unsigned char byte : text) ASSERT_LT(byte, 0x80) << text;
      }
      for (const std::string& line : linesOf(text)) {
        EXPECT_LE(columnsOf(line), kReportColumns) << line;
        // The report's own width function has to agree with the separate count, or wrapping and
        // column padding that rely on it would drift.
        EXPECT_EQ(columnsOf(line), displayColumns(line)) << line;
        EXPECT_FALSE(line.ends_with(' ')) << '"' << line << '"';
      }
      const std::vector<std::string> rows = overviewRows(text);
      // The overview keeps its 16 rows even for the empty file, since it shows the chip set and
      // not the file.
      ASSERT_EQ(rows.size(), 16u);
      for (const std::string& row : rows) {
        EXPECT_EQ(cellsOf(row).size(), static_cast<std::size_t>(kOverviewCells)) << row;
      }
    }
  }
}

TEST(InfoReport, RowsNameTheListingsAndTheirPositions) {
  const std::vector<std::string> rows = overviewRows(report(toneBytes(10, 1)));
  ASSERT_EQ(rows.size(), 16u);
  for (int block = 0; block < 16; ++block) {
    const std::string name = std::string("blck_") + "0123456789ABCDEF"[block] + ".asm";
    // Each listing covers 8192 positions: block 0 is 1-8192 and block 15 is 122881-131072.
    const std::string positions =
        std::to_string(block * 8192 + 1) + "-" + std::to_string((block + 1) * 8192);
    // Row numbers are right-aligned in two columns, so blocks 0 to 8, shown as 1 to 9, have a
    // blank in front.
    EXPECT_TRUE(rows[block].starts_with((block < 9 ? " " : "") + std::to_string(block + 1) + " "))
        << rows[block];
    EXPECT_NE(rows[block].find(" " + name + " "), std::string::npos) << rows[block];
    EXPECT_NE(rows[block].find(" " + positions + " |"), std::string::npos) << rows[block];
  }
  EXPECT_TRUE(report("").starts_with("working.wav "));
}

// Over a set of its own, the report covers that set's positions, one row per listing, in
// columns as wide as the last row's, without the row's number where that would not fit.
TEST(InfoReport, ASetOfItsOwnHasARowPerListing) {
  // The file is 300044 bytes with its header, longer than the first set below and shorter than the
  // other two.
  const std::string file = eightBitMonoWave(300000);
  // Rows are the set's bytes divided by 8192: 524288 gives 64, the last named 3F, and eight times
  // 1048576 gives 1024, the last named 3FF. That last row starts at 1023 * 8192 + 1 = 8380417, and
  // is the one expected without its number.
  const struct {
    ChipSet set;
    std::size_t rows = 0;
    const char* last = nullptr;
  } kCases[] = {
      {{8192, 1}, 1, " 1  blck_0.asm        1-8192 |"},
      {{524288, 1}, 64, "64  blck_3F.asm 516097-524288 |"},
      {{1048576, 8}, 1024, "blck_3FF.asm 8380417-8388608 |"},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.rows);
    for (const ReportStyle style : kStyles) {
      WatchedSource source(file);
      const WaveInfo wave = readWaveHeader(source);
      const std::string text = composeInfoReport(source, wave, style, each.set);
      for (const std::string& line : linesOf(text)) EXPECT_LE(columnsOf(line), kReportColumns);
      const std::vector<std::string> rows = overviewRows(text);
      ASSERT_EQ(rows.size(), each.rows);
      EXPECT_TRUE(rows.back().starts_with(each.last)) << rows.back();
      for (const std::string& row : rows) {
        EXPECT_EQ(cellsOf(row).size(), static_cast<std::size_t>(kOverviewCells)) << row;
      }
      const std::string positions = std::to_string(each.set.bytes());
      // A set shorter than the file has to tell of the cut; one that holds the file suggests its
      // very end, 300044, as high.
      const bool longer = 300044 > each.set.bytes();
      EXPECT_NE(text.find(longer ? "the run cuts its last" : "  high = 300044\n"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("The run converts positions 1 to " + positions), std::string::npos);
    }
  }
}

// A file longer than the set: the smallest single part that holds it whole, the fewest of the
// largest, or that no set does.
TEST(InfoReport, ALongerFileNamesTheSetThatHoldsItWhole) {
  // Sizes sit on both sides of the limits: 131073 is one byte more than the default set, while
  // 262144 and 1048576 just fill a part. 4500000 bytes need five parts of 1048576, as four hold
  // only 4194304. 8388608 fills eight, and one byte more fits nowhere.
  const std::pair<std::size_t, const char*> kCases[] = {
      {131073, "--chip 27C020 holds it whole."},
      {262144, "--chip 27C020 holds it whole."},
      {300000, "--chip 27C040 holds it whole."},
      {1048576, "--chip 27C080 holds it whole."},
      {4500000, "--chips 5 --chip 27C080 hold it whole."},
      {8388608, "--chips 8 --chip 27C080 hold it whole."},
      {8388609, "No set holds it whole: a set holds at most 8 MiB."},
  };
  for (const auto& [size, advice] : kCases) {
    const std::string text = report(std::string(size, '\x80'));
    std::string joined = text;
    // The advice may be wrapped, so line ends become blanks before the search.
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_NE(joined.find(advice), std::string::npos) << size << "\n" << text;
  }
  // With a smaller set of its own, the same advice.
  const std::string shortFile(20000, '\x80');  // outlives the source, which reads it in place
  WatchedSource source(shortFile);
  const WaveInfo wave = readWaveHeader(source);
  // 20000 bytes are too many for 16384, so the smallest part that holds them is the 32768-byte
  // 27C256. The advice can thus name a part smaller than the default set.
  std::string text = composeInfoReport(source, wave, {}, {8192, 1});
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_NE(text.find("past position 8192 are never converted. --chip 27C256 holds it whole."),
            std::string::npos)
      << text;
  // A file that fills the default set exactly loses nothing and gets no advice.
  EXPECT_EQ(report(std::string(131072, '\x80')).find("holds it whole"), std::string::npos);
}

// Which mark a cell shows is left to the report; the test only holds that silence, loud sound,
// bytes outside the data and positions past the end never look alike.
TEST(InfoReport, OverviewTellsSilenceSoundOutsideAndPastTheEndApart) {
  // Block 1 a LIST chunk, block 2 silence, block 3 loud, blocks 4 to 16 past the end.
  const std::string file = riffFile({{"fmt ", formatBody(1, 1, 8000, 8)},
                                     {"LIST", std::string(8192 - 52, 'i')},
                                     {"data", std::string(8192, '\x80') + toneBytes(8192, 127)}});
  // The 52 bytes taken off the LIST are the headers before and after it: 12 + 24 + 8, then 8 for
  // data. The silence therefore starts at position 8193, exactly on block 2. Were the parts not
  // aligned to blocks, a row could mix marks and the checks below would mean nothing.
  ASSERT_EQ(file.size(), 3u * 8192);
  for (const ReportStyle style : kStyles) {
    SCOPED_TRACE(::testing::Message() << "utf8 " << style.utf8 << ", color " << style.color);
    const std::vector<std::string> rows = overviewRows(report(file, style));
    ASSERT_EQ(rows.size(), 16u);
    std::vector<std::string> marks;
    for (int block = 0; block < 4; ++block) {
      const std::vector<std::string> cells = cellsOf(rows[block]);
      ASSERT_FALSE(cells.empty());
      // Each of these blocks holds one kind of content, so its row must repeat a single mark.
      EXPECT_EQ(std::set<std::string>(cells.begin(), cells.end()).size(), 1u) << rows[block];
      marks.push_back(cells.front());
    }
    // Colour is already stripped from the cells, so the four marks must differ in themselves, even
    // in the coloured styles.
    EXPECT_EQ(std::set<std::string>(marks.begin(), marks.end()).size(), 4u)
        << marks[0] << marks[1] << marks[2] << marks[3];
    for (int block = 4; block < 16; ++block) EXPECT_EQ(cellsOf(rows[block]), cellsOf(rows[3]));
  }
}

TEST(InfoReport, ReadsOnlyTheKeptBytesInLargePieces) {
  const std::string file = eightBitMonoWave(300000);
  WatchedSource source(file);
  const WaveInfo wave = readWaveHeader(source);
  // The counts so far belong to the header walk and are subtracted, leaving what the report itself
  // reads.
  const int headerReads = source.reads;
  const std::uint64_t headerBytes = source.bytesRead;
  composeInfoReport(source, wave, {});
  EXPECT_LE(source.reads - headerReads, 3);
  // Exactly positions 45 to 131072, 131028 bytes: no header byte again, no byte read twice and
  // none of the data past the set. The limit of 3 reads above keeps it from going through them in
  // small pieces.
  EXPECT_EQ(source.bytesRead - headerBytes, 131072u - 44u);
}

// The source gives 70000 bytes and then fails, though the file has 100000. Row 10 lies within the
// file and would show sound had it been read, so its likeness to the last row proves that unread
// bytes are not shown as data.
TEST(InfoReport, ReadFailureIsToldAndTheRestShownAsPastTheEnd) {
  const std::string file = toneBytes(100000, 100);
  WatchedSource source(file, 70000);
  const WaveInfo wave = readWaveHeader(source);
  const std::string text = composeInfoReport(source, wave, {});
  EXPECT_NE(text.find("Reading the file failed at position 70001"), std::string::npos) << text;
  const std::vector<std::string> rows = overviewRows(text);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(cellsOf(rows[9]), cellsOf(rows[15]));  // 73729 on: nothing read
  EXPECT_NE(cellsOf(rows[0]), cellsOf(rows[15]));
}

// Marks of two and three bytes count one column each and colour sequences none: "Warning:" is 8,
// and the blank and x after the reset make 10.
TEST(InfoReport, DisplayColumnsCountCodePointsWithoutEscapes) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"low = 45", 8},
      {"▁▂▃█·×", 6},
      {"\x1b[2m__\x1b[22m|", 3},
      {"\x1b[1;33mWarning:\x1b[0m x", 10},
  };
  for (const auto& [line, columns] : cases) EXPECT_EQ(displayColumns(line), columns) << line;
}

}  // namespace
}  // namespace tonerom
