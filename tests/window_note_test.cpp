// The run's words on its window: one that keeps no byte (and the "&H" reading that decides it),
// and, for an 8-bit unsigned mono WAV input, one that takes in its header or its end's zeros.
#include "app/window_note.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/answer.h"
#include "wave_test_files.h"

namespace tonerom::testing {
namespace {

constexpr std::uint32_t kSet = 131072;

TEST(WindowNote, LongFormOnlyOfNegativeSixteenBitPatterns) {
  const struct {
    const char* answer;
    const char* longForm;
  } kCases[] = {
      {"&HDA6C", "&HDA6C&"},
      {" &hffff ", "&hffff&"},
      {"&O177777", "&O177777&"},
      {"&177777", "&177777&"},
      {"&HDA6C%", "&HDA6C&"},
      {"&HDA6C!", "&HDA6C&"},
      {"&H7FFF", ""},   // not negative
      {"&HDA6C&", ""},  // 32 bits already
      {"&H-1", ""},     // negative by its sign, a 32-bit pattern
      {"-9620", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(longFormOf(c.answer), c.longForm) << c.answer;
  }
}

TEST(WindowNote, AWindowThatKeepsNoByteIsNamed) {
  const struct {
    float low;
    const char* lowText;
    float high;
    const char* highText;
    std::uint32_t positions;
    const char* line;
  } kCases[] = {
      {45, "45", 0, "", kSet,
       "the window 45 to 0 keeps no byte: every byte of the listings is 128"},
      {100, "100", 45, "45", kSet,
       "the window 100 to 45 keeps no byte: every byte of the listings is 128"},
      {45, "45", -9620, "&HDA6C", kSet,
       "the window 45 to -9620 keeps no byte: every byte of the listings is 128 (&HDA6C is "
       "-9620; &HDA6C& is 55916)"},
      // Both bounds negative patterns: both named.
      {-9620, "&hda6c", -1, "&HFFFF", kSet,
       "the window -9620 to -1 keeps no byte: every byte of the listings is 128 (&hda6c is -9620; "
       "&hda6c& is 55916; &HFFFF is -1; &HFFFF& is 65535)"},
      // The 32-bit reading keeps no byte either: no reading to suggest.
      {70000, "70000", -1, "&HFFFF", kSet,
       "the window 70000 to -1 keeps no byte: every byte of the listings is 128"},
      {200000, "200000", 300000, "300000", kSet,
       "the window 200000 to 300000 keeps no byte: every byte of the listings is 128"},
      // Between two whole positions, and past the set's last.
      {2.5f, "2.5", 2.75f, "2.75", kSet,
       "the window 2.5 to 2.75 keeps no byte: every byte of the listings is 128"},
      {131072.5f, "131072.5", 1e30f, "1e30", kSet,
       "the window 131072.5 to 1e+30 keeps no byte: every byte of the listings is 128"},
      {-0.0f, "-0", 0.5f, ".5", kSet,
       "the window 0 to 0.5 keeps no byte: every byte of the listings is 128"},
      // A larger set keeps what the 131072 positions do not.
      {131073, "131073", 131073, "131073", 2 * kSet, ""},
      {-1, "&HFFFF", 10, "10", kSet, ""},  // negative, and bytes are kept all the same
      {1, "1", 1, "1", kSet, ""},
      {131072, "131072", 131072, "131072", kSet, ""},
      {0.5f, ".5", 1.5f, "1.5", kSet, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(keepsNothingLine({c.low, c.lowText}, {c.high, c.highText}, c.positions), c.line)
        << c.lowText << " " << c.highText;
  }
}

TEST(WindowNote, WhatOfAnEightBitWaveIsNotSound) {
  const std::string plain = eightBitMonoWave(40000);  // 44 bytes of header, sound to 40044
  // 78 bytes before the sound, as a LIST chunk leaves them.
  const std::string listed = riffFile({{"fmt ", formatBody(1, 1, 11025, 8)},
                                       {"LIST", std::string(26, 'x')},
                                       {"data", toneBytes(40000, 60)}});
  // Followed by a chunk of its own: the sound ends before the file does.
  const std::string trailed = riffFile({{"fmt ", formatBody(1, 1, 11025, 8)},
                                        {"data", toneBytes(1000, 60)},
                                        {"LIST", std::string(100, 'x')}});
  const std::string full = eightBitMonoWave(kSet);
  const std::string header =
      "the window takes in working.wav's 44-byte header, which plays as a "
      "click; low = 45 keeps only the sound";
  const std::string pastEnd =
      "positions 40045 to 131072 lie past the end of working.wav and are written as 0, a "
      "full-scale step, not silence (128); high = 40044 keeps only the sound";
  const struct {
    const char* name;
    std::string file;
    float low;
    float high;
    std::vector<std::string> lines;
  } kCases[] = {
      {"every byte", plain, 1, 131072, {header, pastEnd}},
      {"the sound alone", plain, 45, 40044, {}},
      {"the header's last byte", plain, 44, 40044, {header}},
      {"one position past the end",
       plain,
       45,
       40045.5f,
       {"position 40045 lies past the end of working.wav and is written as 0, a full-scale step, "
        "not silence (128); high = 40044 keeps only the sound"}},
      {"part past the end",
       plain,
       100,
       100000,
       {"positions 40045 to 100000 lie past the end of working.wav and are written as 0, a "
        "full-scale step, not silence (128); high = 40044 keeps only the sound"}},
      {"a listed header",
       listed,
       1,
       40078,
       {"the window takes in working.wav's 78-byte header, which plays as a click; low = 79 keeps "
        "only the sound"}},
      {"a trailing chunk",
       trailed,
       45,
       131072,
       {"positions 1153 to 131072 lie past the end of working.wav and are written as 0, a "
        "full-scale step, not silence (128); high = 1044 keeps only the sound"}},
      {"a file longer than the set", full, 45, 131072, {}},
      {"a window that keeps nothing", plain, 0, 0.5f, {}},
      {"a 16-bit file",
       riffFile({{"fmt ", formatBody(1, 1, 8000, 16)}, {"data", toneBytes(400, 9)}}),
       1,
       131072,
       {}},
      {"no data chunk", riffFile({{"fmt ", formatBody(1, 1, 8000, 8)}}), 1, 131072, {}},
      {"plain bytes", std::string(40044, 'a'), 1, 131072, {}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(notSoundLines(bytesOf(c.file), c.file.size(), c.low, c.high, kSet), c.lines)
        << c.name;
  }
  // Only the first bytes are looked at; the file's size comes from elsewhere.
  EXPECT_EQ(
      notSoundLines(bytesOf(std::string_view(full).substr(0, 65536)), full.size(), 1, 131072, kSet),
      std::vector<std::string>{header});
}

}  // namespace
}  // namespace tonerom::testing
