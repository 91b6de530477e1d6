#include "prepare/rc_make_up.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "prepare/sound_road.h"

namespace tonerom::prepare {
namespace {

constexpr double kFlatToNyquist = 0.85;
constexpr double kFlatToCorner = 1.3;
// Points of the fit between 0 Hz and the Nyquist frequency, and the weight of those above the
// band, where the lift need only stay within its bound.
constexpr std::size_t kGrid = 1024;
constexpr double kAboveBand = 0.02;

double sinc(double x) {
  return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// What the hold and the RC leave of the sound at `frequency`, as a factor.
double boardLoss(double frequency, double rate, double corner) {
  return sinc(frequency / rate) / std::hypot(1.0, frequency / corner);
}

// How far the point at `w` radians on the unit circle lies from a root of the shelf at `root`:
// the root's share of the shelf's magnitude there.
double rootDistance(double root, double w) {
  return std::hypot(1.0 - root * std::cos(w), root * std::sin(w));
}

// Solves `a` x = `b` in place by elimination with the largest pivot; `a` is n by n, by rows.
void solve(std::vector<double>& a, std::vector<double>& b) {
  const std::size_t n = b.size();
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < n; ++row) {
      if (std::fabs(a[row * n + col]) > std::fabs(a[pivot * n + col])) pivot = row;
    }
    for (std::size_t k = 0; k < n; ++k) std::swap(a[col * n + k], a[pivot * n + k]);
    std::swap(b[col], b[pivot]);
    const double lead = a[col * n + col];
    if (lead == 0.0) continue;
    for (std::size_t row = col + 1; row < n; ++row) {
      const double factor = a[row * n + col] / lead;
      for (std::size_t k = col; k < n; ++k) a[row * n + k] -= factor * a[col * n + k];
      b[row] -= factor * b[col];
    }
  }
  for (std::size_t col = n; col-- > 0;) {
    double sum = b[col];
    for (std::size_t k = col + 1; k < n; ++k) sum -= a[col * n + k] * b[k];
    const double lead = a[col * n + col];
    b[col] = lead == 0.0 ? 0.0 : sum / lead;
  }
}

}  // namespace

RcMakeUp::RcMakeUp(double corner, double rate)
    : corner_(corner),
      rate_(rate),
      edge_(std::min(kFlatToNyquist * rate / 2.0, kFlatToCorner * corner)) {
  // Fitted a little below the bound, which the fit's ripple would pass.
  const double most = std::pow(10.0, (kRcMostLiftDb - 0.2) / 20.0);
  // The shelf: the RC's pole as its zero, and a pole where the lift reaches its bound; matched
  // at the rate, which holds well where the corner lies far below the Nyquist frequency. The FIR
  // makes up the rest.
  zero_ = std::exp(-2.0 * std::numbers::pi * corner / rate);
  pole_ = std::exp(-2.0 * std::numbers::pi * corner * most / rate);
  shelfGain_ = (1.0 - pole_) / (1.0 - zero_);

  auto shelf = [&](double frequency) {
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    return shelfGain_ * rootDistance(zero_, w) / rootDistance(pole_, w);
  };
  // What the board takes, made up, the lift bounded; the FIR is fitted to it over the shelf.
  constexpr std::size_t kTaps = kReach + 1;
  std::vector<double> normal(kTaps * kTaps, 0.0);
  std::vector<double> right(kTaps, 0.0);
  std::array<double, kTaps> basis{};
  for (std::size_t point = 0; point <= kGrid; ++point) {
    const double frequency = rate / 2.0 * static_cast<double>(point) / kGrid;
    const double lost = boardLoss(frequency, rate, corner);
    const double wanted = std::min(1.0 / lost, most) / shelf(frequency);
    const double weight = frequency <= edge_ ? 1.0 : kAboveBand;
    for (std::size_t k = 0; k < kTaps; ++k) {
      basis[k] =
          k == 0
              ? 1.0
              : 2.0 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) * frequency / rate);
    }
    for (std::size_t row = 0; row < kTaps; ++row) {
      right[row] += weight * basis[row] * wanted;
      for (std::size_t col = 0; col < kTaps; ++col) {
        normal[row * kTaps + col] += weight * basis[row] * basis[col];
      }
    }
  }
  solve(normal, right);
  std::copy(right.begin(), right.end(), taps_.begin());
}

double RcMakeUp::response(double frequency) const {
  const double w = 2.0 * std::numbers::pi * frequency / rate_;
  double fir = taps_[0];
  for (std::size_t k = 1; k < taps_.size(); ++k) {
    fir += 2.0 * taps_[k] * std::cos(w * static_cast<double>(k));
  }
  return std::fabs(fir) * shelfGain_ * rootDistance(zero_, w) / rootDistance(pole_, w);
}

double RcMakeUp::throughBoard(double frequency) const {
  return throughBoard(frequency, response(0.0));
}

double RcMakeUp::throughBoard(double frequency, double atZero) const {
  return response(frequency) * boardLoss(frequency, rate_, corner_) / atZero;
}

double RcMakeUp::flatTo() const {
  const auto edge = static_cast<long>(std::floor(edge_));
  const double atZero = response(0.0);
  for (long frequency = 1; frequency <= edge; ++frequency) {
    const double level = 20.0 * std::log10(throughBoard(static_cast<double>(frequency), atZero));
    if (std::fabs(level) > kRcFlatDb) return static_cast<double>(frequency - 1);
  }
  return static_cast<double>(edge);
}

void RcMakeUp::run(std::span<float> sound) const {
  if (sound.empty()) return;
  // The shelf, as if the first sample had always been there.
  double x1 = sound.front();
  double y1 = sound.front();
  for (float& sample : sound) {
    const double x = sample;
    const double y = shelfGain_ * (x - zero_ * x1) + pole_ * y1;
    x1 = x;
    y1 = y;
    sample = static_cast<float>(y);
  }
  filterSymmetric(sound, std::span<const double>(taps_));
}

}  // namespace tonerom::prepare
