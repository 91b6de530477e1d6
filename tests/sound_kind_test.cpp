/*
 * Builds the opening bytes of sound files in memory and checks which kind recognizeSoundKind reads
 * from them. Container formats need just their marks, padded with filler, while untagged MP3 needs
 * a second matching frame header exactly where the first frame ends. The near misses expect
 * Unknown.
 */
#include "info/sound_kind.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace tonerom {
namespace {

// The filler is 0x11 because an MPEG header starts with 0xFF, so padding cannot pass for a frame.
// A start longer than size would be cut.
std::string header(const std::string& start, std::size_t size) {
  std::string bytes = start;
  bytes.resize(size, '\x11');
  return bytes;
}

// Two MPEG-1 layer III frames of 128 kbit/s at 44100 Hz: 417 bytes each without padding.
std::string twoMpegFrames() {
  // 144 * 128000 / 44100 is 417.96, rounded down to 417, so the second header must begin at offset
  // 417. The s suffix keeps the header's closing zero byte, which a plain literal would lose.
  std::string bytes = header("\xFF\xFB\x90\x00"s, 417);
  return bytes + header("\xFF\xFB\x90\x00"s, 417);
}

struct KindCase {
  const char* name;
  std::string bytes;
  SoundKind kind;
};

TEST(SoundKind, FirstBytesTellTheFormat) {
  // Some literals are split after an escape because a hex escape takes in every hex digit that
  // follows: \x00 before "AVI " would swallow the A. The single frame header is padded to 834
  // bytes, room for two frames, so it fails for want of a second header and not for length.
  const KindCase cases[] = {
      {"wave", header("RIFF\x24\x00\x00\x00WAVEfmt "s, 64), SoundKind::RiffWave},
      {"riff of another form",
       header("RIFF\x24\x00\x00\x00"s
              "AVI ",
              64),
       SoundKind::OtherRiff},
      {"big-endian riff", header("RIFX\x00\x00\x00\x24WAVE"s, 64), SoundKind::OtherRiff},
      {"rf64", header("RF64\xFF\xFF\xFF\xFFWAVE", 64), SoundKind::OtherRiff},
      {"aiff",
       header("FORM\x00\x00\x3E\xD0"s
              "AIFF",
              64),
       SoundKind::Aiff},
      {"aiff-c",
       header("FORM\x00\x00\x3E\xCE"s
              "AIFC",
              64),
       SoundKind::AiffC},
      {"8svx",
       header("FORM\x00\x00\x0F\xFC"s
              "8SVX",
              64),
       SoundKind::Svx8},
      {"iff image",
       header("FORM\x00\x00\x0F\xFC"s
              "ILBM",
              64),
       SoundKind::Unknown},
      {"flac", header("fLaC\x00\x00\x00\x22"s, 64), SoundKind::Flac},
      {"ogg", header("OggS\x00\x02"s, 64), SoundKind::Ogg},
      {"mp3 with a tag", header("ID3\x04\x00"s, 64), SoundKind::Mp3},
      {"mp3 frames", twoMpegFrames(), SoundKind::Mp3},
      // MPEG-2.5 layer III, 8 kbit/s at 8000 Hz: 72 bytes a frame, as sox writes them.
      {"low-rate mp3 frames", header("\xFF\xE3\x18\xC4", 72) + header("\xFF\xE3\x18\xC4", 72),
       SoundKind::Mp3},
      // 8-bit sound may start with bytes that look like one frame header.
      {"one frame header", header("\xFF\xFB\x90\x00"s, 834), SoundKind::Unknown},
      {"second header of another rate", header("\xFF\xFB\x90\x00"s, 417) + "\xFF\xFB\x94\x00"s,
       SoundKind::Unknown},
      {"frame cut short", header("\xFF\xFB\x90\x00"s, 300), SoundKind::Unknown},
      {"free bit rate", header("\xFF\xFB\x00\x00"s, 64) + header("\xFF\xFB\x00\x00"s, 64),
       SoundKind::Unknown},
      {"reserved version", header("\xFF\xEB\x90\x00"s, 417) + header("\xFF\xEB\x90\x00"s, 417),
       SoundKind::Unknown},
      {"plain bytes", header("\x80\x81\x7F", 64), SoundKind::Unknown},
      {"too short for a form", "RIF", SoundKind::Unknown},
      {"empty", "", SoundKind::Unknown},
  };
  for (const KindCase& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    // The size is passed along because the bytes contain zeros.
    EXPECT_EQ(recognizeSoundKind({bytes, c.bytes.size()}), c.kind) << c.name;
  }
}

}  // namespace
}  // namespace tonerom
