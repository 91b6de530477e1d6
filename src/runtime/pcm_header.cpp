#include "runtime/pcm_header.h"

#include <string_view>

namespace tonerom {
namespace {

void put(unsigned char*& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *out++ = static_cast<unsigned char>(value >> (8 * i) & 0xFFU);
}

void put(unsigned char*& out, std::string_view text) {
  for (const char c : text) *out++ = static_cast<unsigned char>(c);
}

}  // namespace

std::array<unsigned char, kWaveHeaderBytes> eightBitMonoWaveHeader(std::uint32_t rate,
                                                                   std::uint32_t samples) {
  std::array<unsigned char, kWaveHeaderBytes> header{};
  unsigned char* out = header.data();
  put(out, "RIFF");
  put(out, 36 + samples + (samples % 2), 4);  // a pad byte follows odd data
  put(out, "WAVEfmt ");
  put(out, 16, 4);
  put(out, 1, 2);     // PCM
  put(out, 1, 2);     // mono
  put(out, rate, 4);  // samples per second
  put(out, rate, 4);  // bytes per second
  put(out, 1, 2);     // bytes per frame
  put(out, 8, 2);     // bits per sample
  put(out, "data");
  put(out, samples, 4);
  return header;
}

}  // namespace tonerom
