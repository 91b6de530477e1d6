#include "prepare/source_bounds.h"

#include <algorithm>
#include <cmath>

#include "prepare/prepare_abi.h"

namespace tonerom::prepare {

std::uint64_t inputSamplesFor(const SourceClaim& claim, std::uint32_t outputRate,
                              std::uint32_t capacity) {
  if (claim.channels <= 0 || claim.rate <= 0) return 0;
  // In doubles: a header's figures may be anything up to 2^63.
  const double perSecond = static_cast<double>(claim.rate);
  double frames = 0;
  if (outputRate == 0 && claim.frames >= 0) {
    frames = static_cast<double>(claim.frames);
  } else {
    const double rate = outputRate != 0 ? static_cast<double>(outputRate)
                                        : static_cast<double>(ToneromPrepareMinRate);
    // One sample beyond the capacity tells a cut; one frame more for the resampler's rounding.
    frames = std::ceil((static_cast<double>(capacity) + 1.0) * perSecond / rate) + 1.0;
    if (claim.frames >= 0) frames = std::min(frames, static_cast<double>(claim.frames));
  }
  const double samples = frames * static_cast<double>(claim.channels);
  constexpr double kMost = 9.2e18;  // below 2^63, so that the conversion is defined
  return static_cast<std::uint64_t>(std::min(samples, kMost));
}

std::string boundsRefusal(const SourceClaim& claim, std::uint64_t inputSamples) {
  if (claim.channels <= ToneromPrepareMaxChannels && claim.rate <= ToneromPrepareMaxSourceRate &&
      inputSamples <= TONEROM_PREPARE_MAX_INPUT_SAMPLES) {
    return {};
  }
  return std::to_string(claim.channels) + (claim.channels == 1 ? " channel" : " channels") +
         " at " + std::to_string(claim.rate) +
         " Hz: more than a sound board's source needs; nothing was changed";
}

}  // namespace tonerom::prepare
