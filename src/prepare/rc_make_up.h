// The make-up for a board whose DAC holds each sample and is followed by a one-pole RC
// low-pass: a first-order shelf that undoes the RC where the rate leaves room for it, and a
// symmetric FIR fitted by least squares to what is left of the RC's loss and the hold's, so that
// the sound through both is flat up to 0.85 times the Nyquist frequency or 1.3 times the corner,
// whichever is lower. The lift stops at +12 dB.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "prepare/prepare_abi.h"

namespace tonerom::prepare {

inline constexpr double kRcMostLiftDb = static_cast<double>(ToneromRcMostLiftDb);
inline constexpr double kRcFlatDb = 0.5;

class RcMakeUp {
 public:
  static constexpr std::size_t kReach = 12;

  RcMakeUp(double corner, double rate);

  // The make-up's own response at `frequency`, as a factor.
  double response(double frequency) const;
  // The sound through the make-up, the hold and the RC, as a factor of its level at 0 Hz.
  double throughBoard(double frequency) const;
  // The highest frequency in whole Hz, up to the band's edge, to which the sound through the
  // board stays within kRcFlatDb of its level at 0 Hz.
  double flatTo() const;
  // The band the make-up is fitted to.
  double bandEdge() const { return edge_; }

  // Centred, the edges continuing the first and the last sample; the shelf starts settled.
  void run(std::span<float> sound) const;

 private:
  // throughBoard(frequency), with the make-up's response at 0 Hz already known.
  double throughBoard(double frequency, double atZero) const;

  double corner_;
  double rate_;
  double edge_;
  // The shelf: y = g (x - zero x1) + pole y1.
  double zero_ = 0, pole_ = 0, shelfGain_ = 1;
  std::array<double, kReach + 1> taps_{};
};

}  // namespace tonerom::prepare
