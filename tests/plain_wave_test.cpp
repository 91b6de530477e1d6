// The sound module's own reader of plain WAV files against the sound file library's reading of
// the same bytes: every WAV file of the tests and of the fuzz corpus, the ones sox makes in each
// plain encoding, and chunk layouts made here, read through both and compared value for value;
// and which files the tool hands to which reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "info/plain_wave.h"
#include "prepare/source.h"
#include "support/sound.h"
#include "support/temp_dir.h"
#include "wave_test_files.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;
using prepare::Encoding;
using prepare::Source;

bool plainWave(const std::string& bytes) {
  SpanByteSource source(bytesOf(bytes));
  return isPlainWave(readWaveHeader(source));
}

bool sixteenBit(const Source& source) {
  const Encoding kind = source.info().kind;
  return kind == Encoding::UnsignedEight || kind == Encoding::Sixteen;
}

// Every value the road would be handed, as bytes, a chunk of `frames` at a time; the frame
// count at the end.
std::string readAll(Source& source, std::int64_t& frames, std::int64_t chunk = 4096) {
  const auto channels = static_cast<std::size_t>(source.info().channels);
  std::vector<std::int16_t> shorts(static_cast<std::size_t>(chunk) * channels);
  std::vector<float> floats(shorts.size());
  std::string values;
  frames = 0;
  for (;;) {
    const std::int64_t got =
        sixteenBit(source) ? source.readShorts(shorts, chunk) : source.readFloats(floats, chunk);
    if (got <= 0) break;
    frames += got;
    const std::size_t count = static_cast<std::size_t>(got) * channels;
    if (sixteenBit(source)) {
      values.append(reinterpret_cast<const char*>(shorts.data()), count * sizeof(std::int16_t));
    } else {
      values.append(reinterpret_cast<const char*>(floats.data()), count * sizeof(float));
    }
  }
  return values;
}

// Both readers over the same bytes: the same facts, the same values bit for bit, the same raw
// bytes, and the same again after a rewind.
void expectSameReading(Source& own, Source& library, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(own.openFailure(), "");
  ASSERT_EQ(library.openFailure(), "");
  const auto& a = own.info();
  const auto& b = library.info();
  EXPECT_EQ(a.container, b.container);
  EXPECT_EQ(a.encoding, b.encoding);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.rate, b.rate);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.seekable, b.seekable);
  std::int64_t ownFrames = 0;
  std::int64_t libraryFrames = 0;
  // Chunks of an odd size on one side, so that no chunk boundary hides a difference.
  const std::string ownValues = readAll(own, ownFrames, 1000);
  const std::string libraryValues = readAll(library, libraryFrames);
  EXPECT_EQ(ownFrames, libraryFrames);
  EXPECT_TRUE(ownValues == libraryValues) << "the values differ";
  EXPECT_EQ(own.failed(), library.failed());
  ASSERT_TRUE(own.rewind());
  ASSERT_TRUE(library.rewind());
  if (a.kind == Encoding::UnsignedEight && a.channels == 1) {
    std::vector<unsigned char> ownRaw(static_cast<std::size_t>(a.frames) + 10);
    std::vector<unsigned char> libraryRaw(ownRaw.size());
    EXPECT_EQ(own.readRaw(ownRaw), library.readRaw(libraryRaw));
    EXPECT_EQ(ownRaw, libraryRaw);
  } else {
    std::int64_t again = 0;
    EXPECT_TRUE(readAll(own, again) == ownValues) << "the values differ after the rewind";
  }
}

void expectSameReading(const std::string& bytes, const std::string& what) {
  const auto own = prepare::openPlainWave(bytesOf(bytes));
  const auto library = prepare::openLibrarySource(bytesOf(bytes));
  expectSameReading(*own, *library, what);
}

std::string tone16(std::size_t frames, int channels) {
  std::string body;
  for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) {
    appendLittleEndian(body, static_cast<std::uint16_t>(i * 7919U), 2);
  }
  return body;
}

// Bytes of every value: whatever the encoding, each bit pattern comes through.
std::string counting(std::size_t bytes) {
  std::string body(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) body[i] = static_cast<char>(i * 131U + i / 256U);
  return body;
}

TEST(PlainWave, EveryWaveFileOfTheTestsAndTheCorpusReadsAsTheLibraryReadsIt) {
  std::vector<fs::path> files;
  for (const char* place : {"fuzz/corpus", "fuzz/regressions"}) {
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(TONEROM_SOURCE_DIR) / place)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  TempDir dir;
  if (haveSox()) {
    // Each plain encoding, plain and extensible (sox writes that past 16 bits or 2 channels),
    // as the tests and the decoding target's seeds make them.
    const char* made[] = {
        "-b 8 -e unsigned-integer -c 1 -r 8000",
        "-b 8 -e unsigned-integer -c 2 -r 22050",
        "-b 16 -e signed-integer -c 1 -r 8000",
        "-b 16 -e signed-integer -c 2 -r 44100",
        "-b 24 -e signed-integer -c 2 -r 48000",
        "-b 32 -e signed-integer -c 1 -r 44100",
        "-b 32 -e floating-point -c 2 -r 44100",
        "-b 64 -e floating-point -c 1 -r 11025",
        "-b 16 -e signed-integer -c 6 -r 44100",
        "-b 8 -e unsigned-integer -c 3 -r 8000",
        "-e a-law -c 1 -r 8000",
        "-e ms-adpcm -c 2 -r 8000",
    };
    int n = 0;
    for (const char* options : made) {
      const fs::path file = dir / ("made" + std::to_string(n++) + ".wav");
      // Full-scale noise and a tone, so that every level and the extremes are there.
      ASSERT_TRUE(runSox("-n " + std::string(options) + " " + file.string() +
                         " synth 0.3 whitenoise synth 0.3 sine mix 440 gain 3"));
      files.push_back(file);
    }
  }
  int compared = 0;
  for (const fs::path& file : files) {
    const std::string bytes = readFile(file);
    if (!plainWave(bytes)) continue;
    expectSameReading(bytes, file.string());
    ++compared;
  }
  EXPECT_GE(compared, haveSox() ? 10 : 1);
}

// Layouts the readers must read alike: odd sizes and their pad bytes, a size past the end of
// the file or none at all (a stream's), a last frame cut off, valid bits below the container,
// every integer and float width.
TEST(PlainWave, ChunkLayoutsAndEncodingsReadAsTheLibraryReadsThem) {
  const std::string fmt16 = formatBody(1, 2, 22050, 16);
  const std::string sound = tone16(3001, 2);
  std::string validBits = extensibleFormatBody(1, 2, 48000, 24);
  validBits[18] = 20;  // 20 valid bits in 24
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"fmt and data alone", riffFile({{"fmt ", fmt16}, {"data", sound}})},
      {"a fact chunk between them",
       riffFile({{"fmt ", fmt16}, {"fact", std::string("\xB9\x0B\0\0", 4)}, {"data", sound}})},
      {"an odd data size and its pad byte",
       riffFile({{"fmt ", formatBody(1, 1, 8000, 8)}, {"data", counting(4095)}})},
      {"a fmt chunk longer than 16 bytes",
       riffFile({{"fmt ", fmt16 + std::string(2, '\0')}, {"data", sound}})},
      {"an odd data size in 8 bits",
       riffFile({{"fmt ", formatBody(1, 1, 8000, 8)}, {"data", counting(4097)}})},
      {"a data size past the end of the file",
       riffFile({{"fmt ", fmt16}, {"data", sound, 1000000}})},
      {"a streamed data size", riffFile({{"fmt ", fmt16}, {"data", sound, 0xFFFFFFFFU}})},
      {"a file cut inside a frame",
       riffFile({{"fmt ", fmt16}, {"data", sound}}, {}, "WAVE", 44 + sound.size() - 3)},
      {"a RIFF size that does not match", riffFile({{"fmt ", fmt16}, {"data", sound}}, 100)},
      {"24 bits",
       riffFile({{"fmt ", formatBody(1, 2, 48000, 24)}, {"data", counting(3 * 2 * 999)}})},
      {"32 bits", riffFile({{"fmt ", formatBody(1, 1, 48000, 32)}, {"data", counting(4 * 999)}})},
      {"32-bit float",
       riffFile({{"fmt ", formatBody(3, 1, 48000, 32)}, {"data", counting(4 * 999)}})},
      {"64-bit float",
       riffFile({{"fmt ", formatBody(3, 2, 8000, 64)}, {"data", counting(16 * 99)}})},
      {"extensible PCM",
       riffFile({{"fmt ", extensibleFormatBody(1, 2, 22050, 16)}, {"data", sound}})},
      {"extensible float",
       riffFile({{"fmt ", extensibleFormatBody(3, 1, 22050, 32)}, {"data", counting(4 * 999)}})},
      {"valid bits below the container",
       riffFile({{"fmt ", validBits}, {"data", counting(3 * 2 * 999)}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(plainWave(c.file));
    expectSameReading(c.file, c.name);
  }
}

// What the own reader does not take goes to the library's module, which keeps today's outcome
// for it; where the reader sees it too, it refuses it rather than read it otherwise.
TEST(PlainWave, EverythingElseGoesToTheLibrary) {
  const std::string fmt16 = formatBody(1, 2, 22050, 16);
  const std::string sound = tone16(100, 2);
  const struct {
    const char* name;
    // Where the own reader sees it too and refuses it.
    bool ownReaderRefuses;
    std::string file;
  } cases[] = {
      {"a fmt chunk after the data", true, riffFile({{"data", sound}, {"fmt ", fmt16}})},
      {"a data chunk of 0 bytes", false, riffFile({{"fmt ", fmt16}, {"data", ""}})},
      {"12-bit samples in 16", true,
       riffFile({{"fmt ", formatBody(1, 2, 22050, 12)}, {"data", sound}})},
      {"a block align that does not match", true,
       riffFile({{"fmt ", formatBody(1, 2, 22050, 16, 6)}, {"data", sound}})},
      {"0 channels", true, riffFile({{"fmt ", formatBody(1, 0, 22050, 16, 4)}, {"data", sound}})},
      {"more channels than the road takes", true,
       riffFile({{"fmt ", formatBody(1, 1025, 8000, 8)}, {"data", std::string(1025 * 3, 'x')}})},
      {"another format code", true,
       riffFile({{"fmt ", formatBody(6, 1, 8000, 8)}, {"data", sound}})},
      {"float of 16 bits", false,
       riffFile({{"fmt ", formatBody(3, 1, 8000, 16)}, {"data", sound}})},
      {"an extensible sub-format of another family", false,
       riffFile({{"fmt ", extensibleFormatBody(1, 2, 22050, 16, false)}, {"data", sound}})},
      {"a second fmt chunk", true, riffFile({{"fmt ", fmt16}, {"fmt ", fmt16}, {"data", sound}})},
      {"RIFX", false, "RIFX" + riffFile({{"fmt ", fmt16}, {"data", sound}}).substr(4)},
      // The library reads every chunk and refuses some (a second RIFF header after the data).
      {"a chunk before the data", false,
       riffFile({{"fmt ", fmt16}, {"LIST", "abc"}, {"data", sound}})},
      {"a chunk after the data", false,
       riffFile({{"fmt ", fmt16}, {"data", sound}, {"LIST", "abcd"}})},
      {"a RIFF header after the data", false,
       riffFile({{"fmt ", fmt16}, {"data", sound}}) + riffFile({{"fmt ", fmt16}})},
      {"a fmt chunk of another size", false,
       riffFile({{"fmt ", fmt16 + std::string(4, '\0')}, {"data", sound}})},
      {"RF64", false, "RF64" + riffFile({{"fmt ", fmt16}, {"data", sound}}).substr(4)},
      {"a data chunk cut before its first frame", false,
       riffFile({{"fmt ", fmt16}, {"data", sound}}, {}, "WAVE", 44 + 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(plainWave(c.file));
    if (c.ownReaderRefuses) {
      EXPECT_NE(prepare::openPlainWave(bytesOf(c.file))->openFailure(), "");
    }
  }
}

// A file cut while it is read: both readers end the sound at the last whole frame there.
TEST(PlainWave, AFileCutWhileItIsReadEndsAsInTheLibrary) {
  TempDir dir;
  const std::string sound = tone16(50000, 2);
  const fs::path path = dir / "song.wav";
  dir.write("song.wav", riffFile({{"fmt ", formatBody(1, 2, 22050, 16)}, {"data", sound}}));
  const int first = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int second = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  {
    const auto own = prepare::openPlainWave(first);
    const auto library = prepare::openLibrarySource(second);
    ASSERT_EQ(own->openFailure(), "");
    std::vector<std::int16_t> values(2 * 4096);
    EXPECT_EQ(own->readShorts(values, 4096), 4096);
    EXPECT_EQ(library->readShorts(values, 4096), 4096);
    // Cut inside a frame, well past what either has read ahead.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(44 + 4 * 30000 + 3)), 0);
    std::int64_t ownFrames = 0;
    std::int64_t libraryFrames = 0;
    const std::string ownValues = readAll(*own, ownFrames);
    const std::string libraryValues = readAll(*library, libraryFrames);
    EXPECT_EQ(ownFrames + 4096, 30000);
    EXPECT_EQ(ownFrames, libraryFrames);
    EXPECT_TRUE(ownValues == libraryValues);
  }
  ::close(first);
  ::close(second);
}

}  // namespace
}  // namespace tonerom::testing
