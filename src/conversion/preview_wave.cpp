/*
 * Builds a complete 8-bit mono WAVE file in memory: the header for the given rate and sample
 * count, then the samples unchanged.
 */
#include "conversion/preview_wave.h"

#include <algorithm>

namespace tonerom {

std::vector<unsigned char> composePreviewWave(std::span<const std::uint8_t> samples,
                                              std::uint32_t rate) {
  const auto count = static_cast<std::uint32_t>(samples.size());
  // The header gets the count without the pad: three samples add four bytes after it.
  const auto header = eightBitMonoWaveHeader(rate, count);
  // The pad byte of odd data is left 0.
  std::vector<unsigned char> file(header.size() + count + count % 2);
  std::copy(header.begin(), header.end(), file.begin());
  std::copy(samples.begin(), samples.end(), file.begin() + header.size());
  return file;
}

}  // namespace tonerom
