// Tells what kind of sound file the input is, and for a RIFF WAVE file reads its chunk headers:
// its sample format and where its sound data lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "info/sound_kind.h"

namespace tonerom {

// The bytes of a file, read by offset, so that the readers over it stay pure functions.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies the bytes from `offset` on into `into` and returns how many. Fewer than
  // min(into.size(), size() - offset) means that reading failed; nothing at or past size().
  virtual std::size_t readAt(std::uint64_t offset, std::span<unsigned char> into) = 0;
};

// Bytes held in memory; every read is checked against their end.
class SpanByteSource final : public ByteSource {
 public:
  explicit SpanByteSource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> into) override;

 private:
  std::span<const unsigned char> bytes_;
};

inline constexpr std::uint16_t kFormatPcm = 1;
inline constexpr std::uint16_t kFormatFloat = 3;
inline constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// The walk reads the bytes of the positions a run converts once, and walks every chunk that
// starts within them, however many (a chunk header takes 8 of them). Past them a hostile file
// cannot make it long: it walks at most this many chunks more.
inline constexpr std::uint64_t kWalkedBytes = 131072;
inline constexpr int kMaxChunksPastWalkedBytes = 1024;

// How the chunk walk ended.
enum class WalkEnd {
  Whole,     // it reached the end of the file, or of the RIFF once fmt and data were found
  Stopped,   // at the chunk limit past the walked bytes, before it found everything
  Damaged,   // at bytes that are no chunk header
  NotWalked  // not a RIFF WAVE file, or reading failed
};

struct WaveInfo {
  SoundKind kind = SoundKind::Unknown;  // what the first bytes say
  // For SoundKind::OtherRiff: its form, or the variant's own id ("RIFX", "RF64") when
  // `riffVariant`; empty when not printable.
  std::string riffForm;
  bool riffVariant = false;
  bool isWave = false;  // "RIFF" and the form type "WAVE" at the start

  WalkEnd walkEnd = WalkEnd::NotWalked;
  std::uint64_t walkEndOffset = 0;  // where the walk ended when it did not walk the whole file

  bool hasFormat = false;  // a fmt chunk of at least 16 bytes was read
  // The real format: for an extensible one the tag from its sub-format, or kFormatExtensible
  // itself when the sub-format cannot be read or is of an unknown family.
  std::uint16_t formatTag = 0;
  bool extensible = false;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t bytesPerSecond = 0;  // as the fmt chunk says; only compressed formats need it
  std::uint16_t bitsPerSample = 0;
  std::uint16_t blockAlign = 0;
  std::uint64_t formatOffset = 0;  // of the fmt chunk's header
  std::uint64_t formatSize = 0;    // as its header says
  bool repeatedChunk = false;      // a second fmt or data chunk, which is ignored
  // A chunk walked that is neither fmt, data nor a fact chunk of 4 bytes (which writers add to
  // extensible and float files), or bytes after the data chunk and its pad.
  bool otherChunks = false;

  bool hasData = false;
  std::uint64_t dataOffset = 0;        // of the first sound byte, 0-based
  std::uint64_t dataDeclaredSize = 0;  // as the chunk header says
  std::uint64_t dataPresentSize = 0;   // what the file holds of it

  bool readFailed = false;
  // What is damaged, truncated or odd about the header, one sentence each without a full stop.
  std::vector<std::string> problems;
};

// What the tool itself writes and the listings hold as they are: 8-bit unsigned mono PCM.
inline bool isEightBitMonoPcm(const WaveInfo& wave) {
  return wave.formatTag == kFormatPcm && wave.bitsPerSample == 8 && wave.channels == 1;
}

// Reads the first kWalkedBytes of the file (and a header's worth more) in one piece and walks
// the chunks in them, then past them chunk header by chunk header. Never reads at or past
// source.size().
WaveInfo readWaveHeader(ByteSource& source);

}  // namespace tonerom
