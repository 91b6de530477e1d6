// The last steps before the dither, on the sound at its output level (full scale 1.0): the
// look-ahead limiter that makes speech louder at the same peak, the loudness that tells by how
// much, and the gate that finds where the sound may become exact silence. Pure: prepare.cpp runs
// them in order.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tonerom::prepare {

// Drives `sound` by `drive` into a limiter whose ceiling is full scale: the gain falls ahead of
// a peak over `lookAhead` samples, so that no sample passes the ceiling, and comes back with a
// time constant of `release` samples.
void limitPeaks(std::span<float> sound, float drive, std::size_t lookAhead, double release);

// The integrated loudness in LUFS: K-weighted at `rate`, in blocks of 400 ms every 100 ms, gated
// at -70 LUFS and at 10 LU below the loudness of the blocks above that. kSilenceDb when no block
// passes.
double integratedLoudness(std::span<const float> sound, double rate);

// A piece of the sound that becomes exact silence.
struct Piece {
  std::size_t start = 0;
  std::size_t length = 0;
};

// The gate's times in samples.
struct GateTimes {
  std::size_t hold = 0;      // kept whole before the sound returns
  std::size_t fade = 0;      // the dither's fade at each end of a piece that meets sound
  std::size_t shortest = 0;  // no piece shorter
};

// Where `sound` stays at or below `threshold` (its magnitude) for long enough that `shortest`
// samples remain once the hold before the next louder sample and a fade at each end that meets
// sound are left out: what remains. A stretch at the start or the end of the sound has no fade
// on the side that meets no sound.
std::vector<Piece> findSilence(std::span<const float> sound, float threshold,
                               const GateTimes& times);

// The weight of the dither from the start of `values`, the sample `first` of the sound, on:
// falling linearly to nothing over `fade` samples before each piece and rising back over `fade`
// after it, 0 inside. `pieces` in order.
void weighDither(std::span<float> values, std::size_t first, std::span<const Piece> pieces,
                 std::size_t fade, std::size_t size);

}  // namespace tonerom::prepare
