#include "app/window_note.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "console/answer.h"
#include "info/sound_kind.h"
#include "info/wave_header.h"
#include "runtime/sample_file.h"

namespace tonerom {
namespace {

// The whole positions from `first` to `last` that the window keeps; the bounds are exact in a
// double, and so are the floats' values.
struct Kept {
  double first = 0;
  double last = 0;
};

std::optional<Kept> keptWithin(float low, float high, double first, double last) {
  const Kept kept{std::max(first, std::ceil(double{low})),
                  std::min(last, std::floor(double{high}))};
  if (kept.first > kept.last) return std::nullopt;
  return kept;
}

std::string number(double value) {
  std::array<char, 64> digits{};
  if (value == 0) value = 0;  // no "-0"
  const bool whole = value == std::floor(value) && std::fabs(value) < 1e15;
  const auto end =
      whole ? std::to_chars(digits.begin(), digits.end(), value, std::chars_format::fixed, 0)
            : std::to_chars(digits.begin(), digits.end(), static_cast<float>(value));
  return {digits.data(), end.ptr};
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") + 1 - first);
}

// "(&HDA6C is -9620; &HDA6C& is 55916)" for the negative "&H" answers whose 32-bit reading
// would keep bytes; empty when there are none, or when that reading keeps none either.
std::string negativeReadings(const WindowBound& low, const WindowBound& high,
                             std::uint32_t positions) {
  float wideLow = low.value;
  float wideHigh = high.value;
  std::string readings;
  for (const WindowBound* bound : {&low, &high}) {
    const std::string wide = longFormOf(bound->text);
    if (wide.empty()) continue;
    const float value = bound->value + 65536.0f;
    (bound == &low ? wideLow : wideHigh) = value;
    if (bound == &high && !readings.empty() && trimmed(low.text) == trimmed(high.text)) continue;
    if (!readings.empty()) readings += "; ";
    readings += std::string(trimmed(bound->text)) + " is " + number(bound->value) + "; " + wide +
                " is " + number(value);
  }
  if (readings.empty() || !windowKeepsAny(wideLow, wideHigh, positions)) return {};
  return " (" + readings + ")";
}

}  // namespace

bool windowKeepsAny(float low, float high, std::uint32_t positions) {
  return keptWithin(low, high, 1, positions).has_value();
}

std::string keepsNothingLine(const WindowBound& low, const WindowBound& high,
                             std::uint32_t positions) {
  if (windowKeepsAny(low.value, high.value, positions)) return {};
  return "the window " + number(low.value) + " to " + number(high.value) +
         " keeps no byte: every byte of the listings is 128" +
         negativeReadings(low, high, positions);
}

std::vector<std::string> notSoundLines(std::span<const unsigned char> head, std::uint64_t fileSize,
                                       float low, float high, std::uint32_t positions) {
  // Plain bytes, the usual input, are told apart by their first bytes alone.
  if (recognizeSoundKind(head) != SoundKind::RiffWave) return {};
  SpanByteSource source(head);
  const WaveInfo wave = readWaveHeader(source);
  if (!wave.isWave || !wave.hasFormat || !isEightBitMonoPcm(wave) || !wave.hasData) return {};
  // The data's first and last positions, as --info finds them; none when it starts past the
  // positions converted or holds nothing.
  const std::uint64_t first = wave.dataOffset + 1;
  const std::uint64_t last = std::min(wave.dataOffset + wave.dataDeclaredSize, fileSize);
  if (first > positions || last < first) return {};
  if (!windowKeepsAny(low, high, positions)) return {};
  std::vector<std::string> lines;
  const std::string name = kSampleFileName;
  if (keptWithin(low, high, 1, static_cast<double>(wave.dataOffset))) {
    lines.push_back("the window takes in " + name + "'s " + number(double(wave.dataOffset)) +
                    "-byte header, which plays as a click; low = " + number(double(first)) +
                    " keeps only the sound");
  }
  if (const auto past = keptWithin(low, high, static_cast<double>(fileSize) + 1,
                                   static_cast<double>(positions))) {
    const bool one = past->first == past->last;
    const std::string kept =
        one ? "position " + number(past->first) + " lies"
            : "positions " + number(past->first) + " to " + number(past->last) + " lie";
    lines.push_back(kept + " past the end of " + name + (one ? " and is" : " and are") +
                    " written as 0, a full-scale step, not silence (128); high = " +
                    number(double(last)) + " keeps only the sound");
  }
  return lines;
}

}  // namespace tonerom
