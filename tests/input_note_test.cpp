/*
 * Checks the short text that describes an input by its first bytes: WAV images come from the
 * shared helpers, other formats are a bare signature filled up with zeros, and one table pairs
 * each input with the exact note expected.
 */
#include "app/input_note.h"

#include <gtest/gtest.h>

#include <string>

#include "wave_test_files.h"

namespace tonerom {
namespace {

using namespace std::string_literals;
using testing::formatBody;
using testing::riffFile;

// The data chunk is fixed at 64 bytes and the rate at 8000, so two cases can differ in the format
// fields alone.
std::string waveOf(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits) {
  return riffFile(
      {{"fmt ", formatBody(tag, channels, 8000, bits)}, {"data", std::string(64, 'x')}});
}

// Zero-fills to 64 bytes, so the signature is followed by bytes that carry no further hint; a
// longer start would be cut.
std::string padded(std::string start) {
  start.resize(64, '\0');
  return start;
}

TEST(InputKindNote, NamesWhatTheFirstBytesShowUnlessItIsEightBitMonoOrPlainBytes) {
  struct Case {
    std::string bytes;
    std::string note;
  };
  const Case cases[] = {
      {testing::eightBitMonoWave(100), ""},
      {std::string(200, '\x80'), ""},  // plain bytes
      {"", ""},
      {waveOf(1, 2, 16), "a 16-bit stereo WAV file"},
      {waveOf(1, 1, 16), "a 16-bit mono WAV file"},
      {waveOf(1, 2, 8), "an 8-bit stereo WAV file"},
      {waveOf(1, 6, 24), "a 24-bit 6-channel WAV file"},
      {waveOf(3, 1, 32), "a 32-bit float mono WAV file"},
      {waveOf(7, 1, 8), "a compressed mono WAV file"},
      {riffFile({{"fmt ", testing::extensibleFormatBody(1, 2, 8000, 16)}}),
       "a 16-bit stereo WAV file"},
      {riffFile({{"data", "xx"}}), "a WAV file"},  // no format to tell
      {padded("fLaC\x00\x00\x00\x22"s), "a FLAC file"},
      {padded("OggS\x00\x02"s), "an Ogg file"},
      {padded("ID3\x04\x00"s), "an MP3 file"},
      {riffFile({}, {}, "AVI "), "a RIFF file that is not WAVE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inputKindNote(testing::bytesOf(c.bytes)), c.note) << c.note;
  }
}

}  // namespace
}  // namespace tonerom
