#include "info/sound_kind.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tonerom {
namespace {

bool startsWith(std::span<const unsigned char> bytes, std::string_view text, std::size_t at = 0) {
  return bytes.size() >= at + text.size() &&
         std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c, unsigned char b) { return static_cast<unsigned char>(c) == b; });
}

// An MPEG audio frame header: its length in bytes, and what the next frame must share with it.
struct Frame {
  std::size_t length = 0;  // 0: no valid header
  unsigned version = 0;
  unsigned layer = 0;
  unsigned rateIndex = 0;
};

// Kilobits per second, by version family (MPEG-1; MPEG-2 and 2.5), layer and index 1 to 14.
constexpr std::array<std::array<std::uint16_t, 15>, 3> kMpeg1Rates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // layer III
}};
constexpr std::array<std::array<std::uint16_t, 15>, 3> kMpeg2Rates = {{
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layer II
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layer III
}};
// Hz by version (bits 00 MPEG-2.5, 10 MPEG-2, 11 MPEG-1) and index 0 to 2.
constexpr std::array<std::array<std::uint32_t, 3>, 4> kSampleRates = {{
    {11025, 12000, 8000},
    {0, 0, 0},
    {22050, 24000, 16000},
    {44100, 48000, 32000},
}};

Frame frameAt(std::span<const unsigned char> bytes, std::size_t at) {
  if (bytes.size() < at + 4) return {};
  const unsigned char* h = bytes.data() + at;
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return {};
  const unsigned version = (h[1] >> 3) & 3;
  const unsigned layerBits = (h[1] >> 1) & 3;
  const unsigned rateIndex = h[2] >> 4;
  const unsigned sampleIndex = (h[2] >> 2) & 3;
  const unsigned padding = (h[2] >> 1) & 1;
  // Reserved values, and the free bit rate, whose frames have no length to check.
  if (version == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3 ||
      (h[3] & 3) == 2) {
    return {};
  }
  const unsigned layer = 4 - layerBits;  // 1, 2 or 3
  const auto& rates = version == 3 ? kMpeg1Rates : kMpeg2Rates;
  const std::uint32_t bitRate = std::uint32_t{rates.at(layer - 1).at(rateIndex)} * 1000;
  const std::uint32_t sampleRate = kSampleRates.at(version).at(sampleIndex);
  std::size_t length = 0;
  if (layer == 1) {
    length = (12 * bitRate / sampleRate + padding) * 4;
  } else {
    // Layer III of MPEG-2 and 2.5 has half as many samples a frame.
    const std::uint32_t factor = layer == 3 && version != 3 ? 72 : 144;
    length = factor * bitRate / sampleRate + padding;
  }
  return {length, version, layer, sampleIndex};
}

// A headerless 8-bit sound may well start with FF Ex: one frame header is not enough, the next
// one must follow at the first one's length, alike in version, layer and sample rate.
bool isMpegAudio(std::span<const unsigned char> bytes) {
  const Frame first = frameAt(bytes, 0);
  if (first.length < 4) return false;
  const Frame second = frameAt(bytes, first.length);
  return second.length >= 4 && second.version == first.version && second.layer == first.layer &&
         second.rateIndex == first.rateIndex;
}

}  // namespace

SoundKind recognizeSoundKind(std::span<const unsigned char> head) {
  head = head.first(std::min(head.size(), kSoundKindBytes));
  if (startsWith(head, "RIFF")) {
    return startsWith(head, "WAVE", 8) ? SoundKind::RiffWave : SoundKind::OtherRiff;
  }
  if (startsWith(head, "RIFX") || startsWith(head, "RF64")) return SoundKind::OtherRiff;
  if (startsWith(head, "FORM")) {
    if (startsWith(head, "AIFF", 8)) return SoundKind::Aiff;
    if (startsWith(head, "AIFC", 8)) return SoundKind::AiffC;
    if (startsWith(head, "8SVX", 8)) return SoundKind::Svx8;
    return SoundKind::Unknown;
  }
  if (startsWith(head, "fLaC")) return SoundKind::Flac;
  if (startsWith(head, "OggS")) return SoundKind::Ogg;
  if (startsWith(head, "ID3") || isMpegAudio(head)) return SoundKind::Mp3;
  return SoundKind::Unknown;
}

std::string_view soundKindName(SoundKind kind) {
  switch (kind) {
    case SoundKind::Unknown:
      return "plain bytes";
    case SoundKind::RiffWave:
      return "RIFF WAVE";
    case SoundKind::OtherRiff:
      return "RIFF";
    case SoundKind::Aiff:
      return "AIFF";
    case SoundKind::AiffC:
      return "AIFF-C";
    case SoundKind::Svx8:
      return "IFF 8SVX";
    case SoundKind::Flac:
      return "FLAC";
    case SoundKind::Ogg:
      return "Ogg";
    case SoundKind::Mp3:
      return "MP3";
  }
  return {};
}

}  // namespace tonerom
