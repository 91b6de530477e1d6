// What the first bytes of a file say it is: RIFF WAVE, another sound format that a run would
// convert as compressed or foreign bytes, or nothing known (plain bytes).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tonerom {

enum class SoundKind {
  Unknown,    // no header known: plain bytes
  RiffWave,   // "RIFF" ... "WAVE"
  OtherRiff,  // "RIFF" of another form, or a RIFF variant ("RIFX", "RF64")
  Aiff,       // IFF "FORM" ... "AIFF"
  AiffC,      // IFF "FORM" ... "AIFC"
  Svx8,       // IFF "FORM" ... "8SVX"
  Flac,       // "fLaC"
  Ogg,        // "OggS"
  Mp3,        // an ID3 tag, or two MPEG audio frame headers one frame apart
};

// Enough of the start of a file to see two MPEG audio frames of any rate.
inline constexpr std::size_t kSoundKindBytes = 4096;

// `head` is the start of the file, at most kSoundKindBytes of it are looked at.
SoundKind recognizeSoundKind(std::span<const unsigned char> head);

// "FLAC", "AIFF-C", "MP3" ... as the report names the format.
std::string_view soundKindName(SoundKind kind);

}  // namespace tonerom
