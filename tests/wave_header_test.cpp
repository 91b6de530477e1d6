/*
 * Builds sound files in memory from lists of chunks, has the header reader walk them and compares
 * what it reports: the format, the place and sizes of the data, the problems and where the walk
 * ended. Most expectations are rows of a table that one loop runs through, with the row's name as
 * the trace. The source wrapped round each file counts reads and bytes and can fail from a given
 * offset, so the cost of a walk and a failing read are checked too. The last test covers the plain
 * in-memory source.
 */
#include "info/wave_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wave_test_files.h"

namespace tonerom {
namespace {

using testing::bytesOf;
using testing::Chunk;
using testing::extensibleFormatBody;
using testing::formatBody;
using testing::riffFile;
using testing::toneBytes;
using testing::WatchedSource;

// Puts each text on an indented line of its own, for failure messages; an empty list gives an
// empty string.
std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += "\n  " + text;
  return all;
}

// What the fmt chunk must be read as. For an extensible file the tag is that of the sub-format, 1
// or 3 in the table, and stays 0xFFFE when the sub-format belongs to another family.
struct Format {
  std::uint16_t tag;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t bits;
  std::uint16_t align;
};

// The offset counts from 0, while the problem texts count positions from 1: a data chunk whose
// header is at offset 36 is reported at position 37, and its offset here is 44. The two sizes
// differ when the file ends early, as with 1000 declared and 100 present.
struct Data {
  std::uint64_t offset;
  std::uint64_t declared;
  std::uint64_t present;
};

// One file and the whole report expected for it. An empty format or data means that the reader
// must say it found none.
struct Shape {
  const char* name;
  std::string file;
  bool isWave;
  std::optional<Format> format;
  std::optional<Data> data;
  std::vector<std::string> problems;  // a piece of each problem reported, in order
};

constexpr Format kMono8 = {1, 1, 22050, 8, 1};
constexpr auto kNone = std::nullopt;

TEST(WaveHeader, ShapesOfRealFiles) {
  const std::string fmt8 = formatBody(1, 1, 22050, 8);
  const std::string tone = toneBytes(100, 40);
  // Eight bytes, as long as a chunk header, so unlike the three bytes "xyz" they are not turned
  // away for being too few. Inside the RIFF size they are a problem of their own; past it only the
  // size field is reported.
  const std::string garbage = "\x01\x02\x03\x04\x05\x06\x07\x08";
  // The data offsets add up from the parts: 12 bytes of RIFF header, 8 + 16 for fmt and 8 for the
  // data header make 44. The extensible fmt body has 40 bytes, which gives 68. An odd chunk takes
  // a pad byte, so "abc" occupies 8 + 3 + 1 and moves the data to 56. A RIFF size leaves out the
  // first 8 bytes: 136 stands for a file of 144.
  const Shape shapes[] = {
      {"8-bit mono PCM",
       riffFile({{"fmt ", fmt8}, {"data", tone}}),
       true,
       kMono8,
       Data{44, 100, 100},
       {}},
      {"16-bit stereo PCM",
       riffFile({{"fmt ", formatBody(1, 2, 44100, 16)}, {"data", toneBytes(400, 9)}}),
       true,
       Format{1, 2, 44100, 16, 4},
       Data{44, 400, 400},
       {}},
      {"extensible, PCM sub-format",
       riffFile({{"fmt ", extensibleFormatBody(1, 2, 48000, 24)}, {"data", toneBytes(60, 9)}}),
       true,
       Format{1, 2, 48000, 24, 6},
       Data{68, 60, 60},
       {}},
      {"extensible, float sub-format",
       riffFile({{"fmt ", extensibleFormatBody(3, 2, 48000, 32)}, {"data", toneBytes(64, 9)}}),
       true,
       Format{3, 2, 48000, 32, 8},
       Data{68, 64, 64},
       {}},
      {"extensible, sub-format of another family",
       riffFile({{"fmt ", extensibleFormatBody(1, 2, 48000, 16, false)}, {"data", tone}}),
       true,
       Format{0xFFFE, 2, 48000, 16, 4},
       Data{68, 100, 100},
       {"unknown kind"}},
      {"LIST chunk longer than any header before data",
       riffFile({{"fmt ", fmt8}, {"LIST", std::string(70000, 'i')}, {"data", tone}}),
       true,
       kMono8,
       Data{70052, 100, 100},
       {}},
      {"odd-sized chunk and its pad byte before fmt",
       riffFile({{"JUNK", "abc"}, {"fmt ", fmt8}, {"data", tone}}),
       true,
       kMono8,
       Data{56, 100, 100},
       {}},
      {"odd-sized data as the last chunk without its pad byte",
       riffFile({{"fmt ", fmt8}, {"data", toneBytes(99, 5)}}, 135, "WAVE", 143),
       true,
       kMono8,
       Data{44, 99, 99},
       {}},
      {"data declares more than the file holds",
       riffFile({{"fmt ", fmt8}, {"data", tone, 1000}}, 1036),
       true,
       kMono8,
       Data{44, 1000, 100},
       {"RIFF size field says 1036 (a file of 1044 bytes) but the file is 144 bytes",
        "data chunk at position 37 declares 1000 bytes but the file holds only 100"}},
      {"data declared the size a stream writer leaves",
       riffFile({{"fmt ", fmt8}, {"data", tone, 0xFFFFFFFF}}, 0xFFFFFFFF),
       true,
       kMono8,
       Data{44, 0xFFFFFFFF, 100},
       {"RIFF size field", "declares 4294967295 bytes but the file holds only 100"}},
      {"a chunk size that runs far past the end",
       riffFile({{"LIST", "abcd", 0xFFFFFFF0}, {"fmt ", fmt8}, {"data", tone}}),
       true,
       kNone,
       kNone,
       {"LIST chunk at position 13 declares 4294967280 bytes but the file holds only 136",
        "no fmt chunk", "no data chunk"}},
      {"a file of 10 bytes",
       riffFile({}).substr(0, 8) + "WA",
       false,
       kNone,
       kNone,
       {"ends after 10 bytes"}},
      {"no RIFF at all", toneBytes(300, 20), false, kNone, kNone, {}},
      {"an empty file", "", false, kNone, kNone, {}},
      {"RIFF of another form", riffFile({{"data", tone}}, {}, "AVI "), false, kNone, kNone, {}},
      {"fmt chunk too short",
       riffFile({{"fmt ", fmt8.substr(0, 14)}, {"data", tone}}),
       true,
       kNone,
       Data{42, 100, 100},
       {"fmt chunk too short (14 bytes)"}},
      {"fmt chunk cut by the end of the file",
       riffFile({{"fmt ", fmt8}}, {}, "WAVE", 30),
       true,
       kNone,
       kNone,
       {"RIFF size field", "fmt chunk at position 13 declares 16 bytes but the file holds only 10",
        "no data chunk"}},
      {"no fmt chunk",
       riffFile({{"data", tone}}),
       true,
       kNone,
       Data{20, 100, 100},
       {"no fmt chunk"}},
      {"no data chunk",
       riffFile({{"fmt ", fmt8}, {"LIST", "abcd"}}),
       true,
       kMono8,
       kNone,
       {"no data chunk"}},
      {"data before fmt",
       riffFile({{"data", tone}, {"fmt ", fmt8}}),
       true,
       kMono8,
       Data{20, 100, 100},
       {}},
      {"PCM block align that does not fit",
       riffFile({{"fmt ", formatBody(1, 2, 8000, 16, 3)}, {"data", tone}}),
       true,
       Format{1, 2, 8000, 16, 3},
       Data{44, 100, 100},
       {"block align of 3 bytes, not the 4 of 2 channels of 16 bits"}},
      {"bytes inside the RIFF after data that are no chunk",
       riffFile({{"fmt ", fmt8}, {"data", tone}}, 144) + garbage,
       true,
       kMono8,
       Data{44, 100, 100},
       {"the bytes at position 145 are no chunk header"}},
      {"bytes past the end of the RIFF are not walked",
       riffFile({{"fmt ", fmt8}, {"data", tone}}) + garbage,
       true,
       kMono8,
       Data{44, 100, 100},
       {"RIFF size field says 136 (a file of 144 bytes) but the file is 152 bytes"}},
      {"a few stray bytes after the last chunk",
       riffFile({{"fmt ", fmt8}, {"data", tone}}, 139) + "xyz",
       true,
       kMono8,
       Data{44, 100, 100},
       {"3 bytes at position 145 are too few for a chunk header"}},
      {"a second data chunk",
       riffFile({{"fmt ", fmt8}, {"data", tone}, {"data", tone}}),
       true,
       kMono8,
       Data{44, 100, 100},
       {"second data chunk at position 145"}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    WatchedSource source(shape.file);
    const WaveInfo info = readWaveHeader(source);
    EXPECT_EQ(info.isWave, shape.isWave);
    EXPECT_EQ(info.hasFormat, shape.format.has_value());
    // A mismatch was reported just above; the fields are compared only where both sides have a
    // format.
    if (shape.format && info.hasFormat) {
      EXPECT_EQ(info.formatTag, shape.format->tag);
      EXPECT_EQ(info.channels, shape.format->channels);
      EXPECT_EQ(info.sampleRate, shape.format->rate);
      EXPECT_EQ(info.bitsPerSample, shape.format->bits);
      EXPECT_EQ(info.blockAlign, shape.format->align);
    }
    EXPECT_EQ(info.hasData, shape.data.has_value());
    if (shape.data && info.hasData) {
      EXPECT_EQ(info.dataOffset, shape.data->offset);
      EXPECT_EQ(info.dataDeclaredSize, shape.data->declared);
      EXPECT_EQ(info.dataPresentSize, shape.data->present);
    }
    // Damage in the file's contents is a problem to list, not a failed read.
    EXPECT_FALSE(info.readFailed);
    // Must be an ASSERT: the loop below indexes the reported problems by the expected count, and
    // would run past the end if there were fewer.
    ASSERT_EQ(info.problems.size(), shape.problems.size()) << joined(info.problems);
    for (std::size_t i = 0; i < shape.problems.size(); ++i) {
      // A piece is enough, so a row can name just the telling part of a message, but the order of
      // the problems counts.
      EXPECT_NE(info.problems[i].find(shape.problems[i]), std::string::npos)
          << "expected \"" << shape.problems[i] << "\" in" << joined(info.problems);
    }
  }
}

// A PCM sub-format is reported with tag 1, just like plain PCM, so this flag is what tells the two
// files apart.
TEST(WaveHeader, ExtensibleFormatIsMarkedAsSuch) {
  const std::string file =
      riffFile({{"fmt ", extensibleFormatBody(1, 2, 48000, 24)}, {"data", toneBytes(60, 9)}});
  WatchedSource source(file);
  EXPECT_TRUE(readWaveHeader(source).extensible);
  const std::string plain = testing::eightBitMonoWave(10);
  WatchedSource plainSource(plain);
  EXPECT_FALSE(readWaveHeader(plainSource).extensible);
}

// The positions a run converts are read once; past them, only the chunk headers.
TEST(WaveHeader, ReadsTheConvertedPositionsOnceAndOnlyChunkHeadersPastThem) {
  // The LIST body starts at 44 and ends at 300044, far past the converted positions, so the data
  // header cannot come with the first read. Its 8 bytes bring the data to 300052.
  const std::string file = riffFile({{"fmt ", formatBody(1, 1, 8000, 8)},
                                     {"LIST", std::string(300000, 'i')},
                                     {"data", toneBytes(200000, 3)}});
  WatchedSource source(file);
  const WaveInfo info = readWaveHeader(source);
  EXPECT_EQ(info.dataOffset, 300052u);
  EXPECT_EQ(info.walkEnd, WalkEnd::Whole);
  // One read for the converted positions and one for the data header behind the LIST chunk.
  EXPECT_LE(source.reads, 2);
  // The margin leaves room for a few headers, but not for the bodies of LIST or data.
  EXPECT_LE(source.bytesRead, kWalkedBytes + 100);
}

// However many chunks start within the converted positions, all of them are walked; past them
// the walk stops after a limit, and says where, never that there is no data chunk.
TEST(WaveHeader, WalksEveryChunkWithinTheConvertedPositions) {
  struct Case {
    const char* name;
    int emptyChunksBefore;  // before fmt and data
    WalkEnd end;
    bool hasData;
    // Compared only when the walk did not reach the end, so the 0 in the other rows stands for
    // nothing.
    std::uint64_t endOffset;
  };
  // 16382 empty chunks end at 131068: the next one still starts within the positions.
  const Case cases[] = {
      {"ten thousand", 10000, WalkEnd::Whole, true, 0},
      {"up to the last position", 16382, WalkEnd::Whole, true, 0},
      {"and a limit's worth more", 16383 + kMaxChunksPastWalkedBytes, WalkEnd::Stopped, false,
       131076 + 8 * kMaxChunksPastWalkedBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty chunk is a bare header of 8 bytes, so n of them end at 12 + 8 * n: 16382 at 131068,
    // and 16383 at 131076, where the last row starts to count towards the limit.
    std::vector<Chunk> chunks(static_cast<std::size_t>(c.emptyChunksBefore), Chunk{"JUNK", ""});
    chunks.push_back({"fmt ", formatBody(1, 1, 8000, 8)});
    chunks.push_back({"data", toneBytes(10, 3)});
    const std::string file = riffFile(chunks);
    WatchedSource source(file);
    const WaveInfo info = readWaveHeader(source);
    EXPECT_TRUE(info.isWave);
    EXPECT_EQ(info.walkEnd, c.end);
    EXPECT_EQ(info.hasData, c.hasData);
    // Holds for the stopped walk as well, although it found neither fmt nor data.
    EXPECT_TRUE(info.problems.empty()) << joined(info.problems);
    if (c.end != WalkEnd::Whole) {
      EXPECT_EQ(info.walkEndOffset, c.endOffset);
    }
    // One read for the converted positions and one for each header past them up to the limit, with
    // one to spare.
    EXPECT_LE(source.reads, 1 + kMaxChunksPastWalkedBytes + 1);
  }
}

TEST(WaveHeader, KindsOtherThanRiffWaveAreNotWalked) {
  struct Case {
    const char* name;
    std::string file;
    SoundKind kind;
    std::string form;
    bool variant;
  };
  // The rf64 row swaps only the first four bytes, so its form field still says WAVE, yet the form
  // expected is the leading RF64. The aiff and flac rows give the length 8 because their literals
  // contain null bytes, at which a plain conversion would stop.
  const Case cases[] = {
      {"riff of another form", riffFile({{"data", "ab"}}, {}, "AVI "), SoundKind::OtherRiff, "AVI ",
       false},
      {"rf64", "RF64" + riffFile({{"data", "ab"}}).substr(4), SoundKind::OtherRiff, "RF64", true},
      {"aiff", std::string("FORM\x00\x00\x00\x04", 8) + "AIFF", SoundKind::Aiff, "", false},
      {"flac", std::string("fLaC\x00\x00\x00\x22", 8) + std::string(34, '\x01'), SoundKind::Flac,
       "", false},
      {"plain bytes", toneBytes(100, 9), SoundKind::Unknown, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedSource source(c.file);
    const WaveInfo info = readWaveHeader(source);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.riffForm, c.form);
    EXPECT_EQ(info.riffVariant, c.variant);
    EXPECT_FALSE(info.isWave);
    EXPECT_FALSE(info.hasFormat || info.hasData);
    // Tells these files apart from a WAVE file that was walked to its end and lacked its chunks.
    EXPECT_EQ(info.walkEnd, WalkEnd::NotWalked);
    // Being another kind of file is not reported as a problem.
    EXPECT_TRUE(info.problems.empty()) << joined(info.problems);
  }
}

// The fmt chunk ends at offset 36, and the 8 bytes of the LIST header run from there to 43, across
// the failure at 40. The message names the start of that header, counted from 1.
TEST(WaveHeader, ReadFailureIsReportedAndEndsTheWalk) {
  const std::string file =
      riffFile({{"fmt ", formatBody(1, 1, 8000, 8)}, {"LIST", "abcd"}, {"data", toneBytes(10, 3)}});
  WatchedSource source(file, 40);  // the LIST header straddles the failing offset
  const WaveInfo info = readWaveHeader(source);
  EXPECT_TRUE(info.readFailed);
  // What was read before the failure is kept.
  EXPECT_TRUE(info.hasFormat);
  EXPECT_FALSE(info.hasData);
  // Compares the full text and the count at once: there must be no complaint about a missing data
  // chunk, since the walk never got to where it could be.
  EXPECT_EQ(joined(info.problems), joined({"reading the file failed at position 37"}));
}

// A read past the end is cut short or gives 0 bytes; it is no error.
TEST(SpanByteSource, ReadsStopAtTheEnd) {
  const std::string bytes = "0123456789";
  SpanByteSource source(bytesOf(bytes));
  struct Case {
    std::uint64_t offset;
    std::size_t asked;
    std::string expected;
  };
  // The largest offset guards against a check by sum: UINT64_MAX + 8 wraps round to 7, which would
  // look like a place within the ten bytes.
  const Case cases[] = {
      {0, 4, "0123"}, {8, 4, "89"}, {10, 4, ""}, {11, 1, ""}, {UINT64_MAX, 8, ""}, {3, 0, ""},
  };
  for (const Case& c : cases) {
    // Eight is the most that a row may ask for, as first() must not be given more than the array
    // holds.
    std::array<unsigned char, 8> into{};
    const std::size_t got = source.readAt(c.offset, std::span(into).first(c.asked));
    // Only the bytes reported as read are compared; the rest of the array is still zero.
    EXPECT_EQ(std::string(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(got)),
              c.expected)
        << c.offset;
  }
  EXPECT_EQ(source.size(), 10u);
}

}  // namespace
}  // namespace tonerom
