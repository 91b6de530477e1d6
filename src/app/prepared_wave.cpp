/*
 * Supplies the header that goes before prepared samples and the text that tells the operator what
 * became of the source. Both are built only from the values passed in; nothing is read or written
 * here. The summary opens with the source and the result and closes with the two answers for a
 * run, and the lines between appear only when the outcome or the request calls for them.
 */
#include "app/prepared_wave.h"

#include <cmath>
#include <cstdio>

#include "app/figures.h"
#include "conversion/preview_wave.h"
#include "runtime/sample_file.h"
#include "runtime/shown_name.h"

namespace tonerom {
namespace {

// Exactly 1 takes the singular, so a count of 0 reads "0 samples".
std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::array<unsigned char, kWaveHeaderSize> preparedWaveHeader(std::uint32_t rate,
                                                              std::uint32_t samples) {
  static_assert(kWaveHeaderSize == kWaveHeaderBytes);
  return eightBitMonoWaveHeader(rate, samples);
}

std::string preparedSummary(std::string_view source, const ToneromPrepareOutcome& outcome,
                            bool normalize) {
  const std::int64_t written = outcome.samples;
  // An odd count of samples is followed by one pad byte, as RIFF chunks are aligned to two: 3
  // samples make 44 + 3 + 1 = 48 bytes.
  const std::uint64_t bytes = kWaveHeaderSize + outcome.samples + outcome.samples % 2;
  // Two lines each, so that they fit a terminal of 80 columns whatever the names.
  std::string text = shownName(source) + ": " + outcome.container + ", " + outcome.encoding +
                     ",\n  " + plural(outcome.channels, "channel", "channels") + ", " +
                     std::to_string(outcome.sourceRate) + " Hz, " +
                     secondsText(outcome.sourceFrames, outcome.sourceRate) + "\n";
  text += std::string(kSampleFileName) + ": 8-bit unsigned mono PCM, " +
          std::to_string(outcome.rate) + " Hz,\n  " + plural(outcome.samples, "sample", "samples") +
          " (" + secondsText(written, outcome.rate) + "), " + std::to_string(bytes) + " bytes\n";
  if (outcome.copied != 0) {
    text += "The samples are the source's own, byte for byte.\n";
  }
  if (outcome.cut != 0) {
    text += "Cut to fit: " +
            keptOfWhole(written, outcome.rate, outcome.sourceFrames, outcome.sourceRate) +
            " kept, the last 5 ms faded to silence.\n";
    // A full rate of 0 stands for no rate that would do, so it must not be printed as a number.
    text += outcome.fullRate != 0
                ? "--rate " + std::to_string(outcome.fullRate) + " would keep the whole sound.\n"
                : "No rate from 1000 Hz keeps the whole sound.\n";
  }
  if (normalize) {
    // The comparison is exact: a gain of 1.001 still takes the other branch and shows as "1.00
    // (+0.0 dB)".
    if (outcome.gain == 1.0) {
      text += "Normalized: the peak is at full scale already, or there is none.\n";
    } else {
      // Amplitude ratios take 20 times the logarithm: a gain of 2 shows as "2.00 (+6.0 dB)".
      char gain[64];
      (void)std::snprintf(gain, sizeof gain, "%.2f (%+.1f dB)", outcome.gain,
                          20 * std::log10(outcome.gain));
      text += std::string("Normalized: the peak brought to full scale, a gain of ") + gain + ".\n";
    }
  }
  if (outcome.clipped != 0) {
    text += "Clipped: " + plural(outcome.clipped, "sample lay", "samples lay") +
            " beyond full scale.\n";
  }
  // Positions count from 1, so the header fills 1 to 44 and the first sample is 45. With 1000
  // samples high is 1044; a pad byte would lie beyond it.
  text +=
      "\nAnswers that keep exactly the sound data (every other position becomes 128):\n"
      "  low = " +
      std::to_string(kWaveHeaderSize + 1) +
      "\n  high = " + std::to_string(kWaveHeaderSize + written) + "\n";
  return text;
}

}  // namespace tonerom
