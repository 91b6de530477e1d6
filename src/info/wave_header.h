// Reads the chunk headers of a RIFF WAVE file: its sample format and where its sound data lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// Hostile files cannot make the walk long: it gives up after this many chunks.
inline constexpr int kMaxChunksWalked = 10000;

struct WaveInfo {
  bool isWave = false;  // "RIFF" and the form type "WAVE" at the start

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

  bool hasData = false;
  std::uint64_t dataOffset = 0;        // of the first sound byte, 0-based
  std::uint64_t dataDeclaredSize = 0;  // as the chunk header says
  std::uint64_t dataPresentSize = 0;   // what the file holds of it

  bool readFailed = false;
  // What is damaged, truncated or odd about the header, one sentence each without a full stop.
  std::vector<std::string> problems;
};

// Walks the chunks from the start of the file to its end, reading only chunk headers and the fmt
// chunk. Never reads at or past source.size().
WaveInfo readWaveHeader(ByteSource& source);

}  // namespace tonerom
