// The note a run gives on an input whose bytes are not 8-bit unsigned mono samples: a run
// converts them as they are, which plays as noise.
#pragma once

#include <span>
#include <string>

namespace tonerom {

// What the first bytes of the input say it is, "a 16-bit stereo WAV file", "a FLAC file"; empty
// for 8-bit unsigned mono WAV and for bytes of no known format.
std::string inputKindNote(std::span<const unsigned char> head);

}  // namespace tonerom
