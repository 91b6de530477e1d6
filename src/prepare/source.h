// A sound source as the decoding road reads it: the sound file library's reading of any format,
// or the module's own of a plain PCM or float WAV file, which loads no library at all.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tonerom::prepare {

// How the samples are stored, as far as the road asks.
enum class Encoding {
  UnsignedEight,
  SignedEight,
  Sixteen,
  TwentyFour,
  ThirtyTwo,
  Float,
  Double,
  Other
};

struct SourceInfo {
  std::string_view container;  // "WAV"
  std::string_view encoding;   // "Signed 16 bit PCM"
  Encoding kind = Encoding::Other;
  int channels = 0;
  int rate = 0;
  std::int64_t frames = 0;       // as the header says, the file's end taken into account
  bool seekable = false;         // may be read twice
  bool lengthEstimated = false;  // the frames are a guess from the size, not a count
};

class Source {
 public:
  virtual ~Source() = default;

  // Why the source could not be opened; empty when it was.
  virtual std::string_view openFailure() const = 0;
  virtual const SourceInfo& info() const = 0;

  // Frames read, as the library hands them over: 8- and 16-bit samples as 16-bit ones (an
  // 8-bit sample shifted up by 8), the others as floats where full scale is 1. 0 at the end
  // or on a failure.
  virtual std::int64_t readShorts(std::span<std::int16_t> into, std::int64_t frames) = 0;
  virtual std::int64_t readFloats(std::span<float> into, std::int64_t frames) = 0;
  // The sound bytes as they are stored.
  virtual std::int64_t readRaw(std::span<unsigned char> into) = 0;
  // Back to the first frame; false when that cannot be.
  virtual bool rewind() = 0;

  virtual bool failed() const = 0;
  virtual std::string_view reason() const = 0;
};

// The sound file library's reading, from a descriptor (a pipe or FIFO as a stream) or from
// bytes in memory.
std::unique_ptr<Source> openLibrarySource(int descriptor);
std::unique_ptr<Source> openLibrarySource(std::span<const unsigned char> bytes);

// The module's own reading of a RIFF WAVE file of PCM at 8, 16, 24 or 32 bits or of float at
// 32 or 64 bits (plain or extensible), with read and pread alone; anything else is refused.
std::unique_ptr<Source> openPlainWave(int descriptor);
std::unique_ptr<Source> openPlainWave(std::span<const unsigned char> bytes);

}  // namespace tonerom::prepare
