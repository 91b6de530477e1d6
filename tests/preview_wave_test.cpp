// The preview file as the tool's own header reader and sox see it.
#include "conversion/preview_wave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info/wave_header.h"
#include "support/host.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

// The two sizes are a full 131072 samples, which need no padding, and 5, which need one pad byte.
TEST(PreviewWave, EightBitUnsignedMonoAtTheRateGiven) {
  for (const std::uint32_t rate : {8000U, 1000U, 44100U, 96000U}) {
    for (const std::size_t samples : {131072U, 5U}) {
      std::vector<std::uint8_t> bytes(samples);
      // A period of 251 does not divide any power of two, so samples shifted or repeated by such a
      // block would not compare equal.
      for (std::size_t i = 0; i < samples; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
      const std::vector<unsigned char> file = composePreviewWave(bytes, rate);
      // For 5 samples this is 44 + 5 + 1 = 50 bytes. It has to stop the test on failure, because
      // the comparison of samples below reads the file as far as the bytes reach.
      ASSERT_EQ(file.size(), 44 + samples + samples % 2);
      SpanByteSource source(file);
      const WaveInfo info = readWaveHeader(source);
      EXPECT_TRUE(info.isWave);
      EXPECT_EQ(info.walkEnd, WalkEnd::Whole);
      EXPECT_EQ(info.formatTag, kFormatPcm);
      EXPECT_EQ(info.channels, 1);
      EXPECT_EQ(info.sampleRate, rate);
      EXPECT_EQ(info.bytesPerSecond, rate);
      EXPECT_EQ(info.bitsPerSample, 8);
      EXPECT_EQ(info.dataOffset, 44U);
      EXPECT_EQ(info.dataDeclaredSize, samples);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + 44));
      EXPECT_TRUE(info.problems.empty()) << info.problems.front();
    }
  }
}

TEST(PreviewWave, SoxReadsItAsEightBitUnsigned) {
  REQUIRE_PROGRAM("sox", "sox");
  testing::TempDir dir;
  std::vector<std::uint8_t> bytes(131072, 128);
  // The length is given because the header contains zero bytes. The temporary vector lives until
  // the end of the whole statement, so its data can still be copied into the string.
  dir.write("preview.wav",
            std::string(reinterpret_cast<const char*>(composePreviewWave(bytes, 19393).data()),
                        131072 + 44));
  const std::string path = testing::shellQuote((dir / "preview.wav").string());
  // sox prints one header field per call: rate, channels, samples and encoding.
  EXPECT_EQ(testing::capture("sox --i -r " + path), "19393\n");
  EXPECT_EQ(testing::capture("sox --i -c " + path), "1\n");
  EXPECT_EQ(testing::capture("sox --i -s " + path), "131072\n");
  EXPECT_EQ(testing::capture("sox --i -e " + path), "Unsigned Integer PCM\n");
}

}  // namespace
}  // namespace tonerom
