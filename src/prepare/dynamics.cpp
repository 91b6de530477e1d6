#include "prepare/dynamics.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

#include "prepare/sound_road.h"

namespace tonerom::prepare {
namespace {

// A biquad in direct form I, in double: the K-weighting's poles lie close to one.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The two stages of the K-weighting from their analog shapes, by the bilinear transform at
// `rate`: a shelf of +4 dB above about 1.7 kHz, and a high-pass at 38 Hz. At a rate whose Nyquist
// frequency lies below the shelf, the shelf is left out: it would weigh nothing there.
Biquad kShelf(double rate) {
  constexpr double kCorner = 1681.974450955533;
  constexpr double kGainDb = 3.999843853973347;
  constexpr double kQ = 0.7071752369554196;
  Biquad shelf;
  if (kCorner >= 0.45 * rate) return shelf;
  const double k = std::tan(std::numbers::pi * kCorner / rate);
  const double vh = std::pow(10.0, kGainDb / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / kQ + k * k;
  shelf.b0 = (vh + vb * k / kQ + k * k) / a0;
  shelf.b1 = 2.0 * (k * k - vh) / a0;
  shelf.b2 = (vh - vb * k / kQ + k * k) / a0;
  shelf.a1 = 2.0 * (k * k - 1.0) / a0;
  shelf.a2 = (1.0 - k / kQ + k * k) / a0;
  return shelf;
}

Biquad kHighPass(double rate) {
  constexpr double kCorner = 38.13547087602444;
  constexpr double kQ = 0.5003270373238773;
  const double k = std::tan(std::numbers::pi * kCorner / rate);
  const double a0 = 1.0 + k / kQ + k * k;
  Biquad pass;
  pass.b0 = 1.0;
  pass.b1 = -2.0;
  pass.b2 = 1.0;
  pass.a1 = 2.0 * (k * k - 1.0) / a0;
  pass.a2 = (1.0 - k / kQ + k * k) / a0;
  return pass;
}

constexpr double kBlockSeconds = 0.400;
constexpr double kStepSeconds = 0.100;
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

double loudnessOf(double meanSquare) {
  return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : kSilenceDb;
}

}  // namespace

void limitPeaks(std::span<float> sound, float drive, std::size_t lookAhead, double release) {
  if (sound.empty()) return;
  const std::size_t n = sound.size();
  const std::size_t span = lookAhead + 1;
  // Position m stands for sample m - lookAhead, so that the gain may fall before the first one.
  auto magnitude = [&](std::size_t m) {
    return m < lookAhead ? 0.0F : std::fabs(sound[m - lookAhead] * drive);
  };
  // The gain each position may have at most: full scale over the highest magnitude of the span
  // that starts there, every sample it reaches. A running maximum over the span, from its end.
  std::vector<double> allowed(n + lookAhead);
  std::deque<std::size_t> highest;
  const std::size_t positions = n + lookAhead;
  for (std::size_t m = positions; m-- > 0;) {
    while (!highest.empty() && magnitude(highest.back()) <= magnitude(m)) highest.pop_back();
    highest.push_back(m);
    while (highest.front() >= m + span) highest.pop_front();
    const float peak = magnitude(highest.front());
    allowed[m] = peak > 1.0F ? 1.0 / static_cast<double>(peak) : 1.0;
  }
  // Down at once, back slowly.
  const double back = std::exp(-1.0 / std::max(release, 1.0));
  double envelope = 1.0;
  for (double& gain : allowed) {
    envelope = std::min(gain, 1.0 - (1.0 - envelope) * back);
    gain = envelope;
  }
  // The mean of the span that ends at each sample's position: every gain in it allows that
  // sample, so the mean does, and the fall is spread over the look-ahead.
  double sum = 0.0;
  for (std::size_t m = 0; m < lookAhead; ++m) sum += allowed[m];
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t m = i + lookAhead;
    sum += allowed[m];
    if (m >= span) sum -= allowed[m - span];
    // Summed afresh now and then, so that rounding does not build up.
    if (i % 4096 == 0) {
      sum = 0.0;
      for (std::size_t k = m + 1 - std::min(span, m + 1); k <= m; ++k) sum += allowed[k];
    }
    const double gain = sum / static_cast<double>(span);
    const double out = static_cast<double>(sound[i] * drive) * gain;
    sound[i] = static_cast<float>(std::clamp(out, -1.0, 1.0));
  }
}

double integratedLoudness(std::span<const float> sound, double rate) {
  if (sound.empty() || !(rate > 0.0)) return kSilenceDb;
  Biquad shelf = kShelf(rate);
  Biquad pass = kHighPass(rate);
  const auto step =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate * kStepSeconds)));
  const auto stepsPerBlock = static_cast<std::size_t>(std::lround(kBlockSeconds / kStepSeconds));
  const std::size_t block = stepsPerBlock * step;
  // Squares summed a step at a time; a block is four steps.
  std::vector<double> steps((sound.size() + step - 1) / step, 0.0);
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const double y = pass.run(shelf.run(sound[i]));
    steps[i / step] += y * y;
  }
  std::vector<double> blocks;
  if (sound.size() < block) {
    double sum = 0.0;
    for (double s : steps) sum += s;
    blocks.push_back(sum / static_cast<double>(sound.size()));
  }
  for (std::size_t first = 0; (first + stepsPerBlock) * step <= sound.size(); ++first) {
    double sum = 0.0;
    for (std::size_t k = first; k < first + stepsPerBlock; ++k) sum += steps[k];
    blocks.push_back(sum / static_cast<double>(block));
  }
  auto meanAbove = [&](double gate) {
    double sum = 0.0;
    std::size_t count = 0;
    for (double z : blocks) {
      if (loudnessOf(z) > gate) {
        sum += z;
        ++count;
      }
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
  };
  const double above = meanAbove(kAbsoluteGate);
  if (!(above > 0.0)) return kSilenceDb;
  return loudnessOf(meanAbove(loudnessOf(above) + kRelativeGate));
}

std::vector<Piece> findSilence(std::span<const float> sound, float threshold,
                               const GateTimes& times) {
  std::vector<Piece> pieces;
  std::size_t i = 0;
  while (i < sound.size()) {
    if (std::fabs(sound[i]) > threshold) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < sound.size() && !(std::fabs(sound[i]) > threshold)) ++i;
    const std::size_t first = start == 0 ? 0 : start + times.fade;
    const std::size_t after = i == sound.size() ? 0 : times.hold + times.fade;
    if (i < after || i - after < first + times.shortest) continue;
    pieces.push_back({first, i - after - first});
  }
  return pieces;
}

void weighDither(std::span<float> values, std::size_t first, std::span<const Piece> pieces,
                 std::size_t fade, std::size_t size) {
  const std::size_t last = first + values.size();
  // The first piece whose fade after it reaches into the values.
  auto piece = std::lower_bound(
      pieces.begin(), pieces.end(), first,
      [&](const Piece& p, std::size_t at) { return p.start + p.length + fade <= at; });
  const double steps = static_cast<double>(fade + 1);
  for (; piece != pieces.end() && piece->start < last + fade; ++piece) {
    const std::size_t start = piece->start;
    const std::size_t end = start + piece->length;
    const std::size_t before = start >= fade ? start - fade : 0;
    const std::size_t after = std::min(end + fade, size);
    for (std::size_t at = std::max(before, first); at < std::min(after, last); ++at) {
      double weight = 0.0;
      if (at < start) {
        weight = static_cast<double>(start - at) / steps;
      } else if (at >= end) {
        weight = static_cast<double>(at - end + 1) / steps;
      }
      values[at - first] *= static_cast<float>(weight);
    }
  }
}

}  // namespace tonerom::prepare
