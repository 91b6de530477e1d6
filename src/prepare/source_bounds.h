// How much of a source a decoding may read, told from its header alone: a source that claims
// more than a sound board's source needs is refused before a byte of its data is decoded, and
// the tool holds the decoder to a wall clock that this figure sets.
#pragma once

#include <cstdint>
#include <string>

namespace tonerom::prepare {

// What the header claims; `frames` -1 where it tells no length.
struct SourceClaim {
  std::int64_t channels = 0;
  std::int64_t rate = 0;
  std::int64_t frames = -1;
};

// The input samples (channels x frames) the decoding reads at most: the frames the capacity
// takes at `outputRate`, or all of them where fewer. An `outputRate` of 0 reads the whole
// length (as --rate fill does), and for a length unknown as much as the lowest rate takes.
std::uint64_t inputSamplesFor(const SourceClaim& claim, std::uint32_t outputRate,
                              std::uint32_t capacity);

// Empty within the bounds; else the reason, with the claim's figures.
std::string boundsRefusal(const SourceClaim& claim, std::uint64_t inputSamples);

}  // namespace tonerom::prepare
