// Writes the bytes of RIFF WAVE files for the tests, sound data and damage included, and a
// byte source over them that watches every read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "info/wave_header.h"

namespace tonerom::testing {

struct Chunk {
  std::string id;
  std::string body;
  std::optional<std::uint32_t> declaredSize = std::nullopt;  // the body's size when not set
};

inline void appendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// The 16 bytes of a plain fmt chunk; the block align follows from channels and bits unless set.
inline std::string formatBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                              std::uint16_t bits, std::optional<std::uint16_t> blockAlign = {}) {
  const std::uint16_t align =
      blockAlign.value_or(static_cast<std::uint16_t>(channels * ((bits + 7) / 8)));
  std::string body;
  appendLittleEndian(body, tag, 2);
  appendLittleEndian(body, channels, 2);
  appendLittleEndian(body, rate, 4);
  appendLittleEndian(body, std::uint64_t{rate} * align, 4);
  appendLittleEndian(body, align, 2);
  appendLittleEndian(body, bits, 2);
  return body;
}

// The 40 bytes of an extensible fmt chunk whose sub-format carries `subTag`; `family` false
// writes a GUID outside the usual family.
inline std::string extensibleFormatBody(std::uint16_t subTag, std::uint16_t channels,
                                        std::uint32_t rate, std::uint16_t bits,
                                        bool family = true) {
  std::string body = formatBody(0xFFFE, channels, rate, bits);
  appendLittleEndian(body, 22, 2);    // size of the extension
  appendLittleEndian(body, bits, 2);  // valid bits
  appendLittleEndian(body, 3, 4);     // channel mask
  appendLittleEndian(body, subTag, 2);
  const unsigned char tail[14] = {
      0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, static_cast<unsigned char>(family ? 0x71 : 0x72)};
  body.append(reinterpret_cast<const char*>(tail), sizeof tail);
  return body;
}

// "RIFF", its size (that of the bytes written unless set), the form, the chunks with their pad
// bytes. `truncateTo` cuts the file after that many bytes.
inline std::string riffFile(const std::vector<Chunk>& chunks,
                            std::optional<std::uint32_t> riffSize = {},
                            std::string_view form = "WAVE",
                            std::optional<std::size_t> truncateTo = {}) {
  std::string rest(form);
  for (const Chunk& chunk : chunks) {
    rest += chunk.id;
    appendLittleEndian(rest, chunk.declaredSize.value_or(chunk.body.size()), 4);
    rest += chunk.body;
    if (chunk.body.size() % 2 == 1) rest += '\0';
  }
  std::string file = "RIFF";
  appendLittleEndian(file, riffSize.value_or(rest.size()), 4);
  file += rest;
  if (truncateTo) file.resize(*truncateTo);
  return file;
}

// `count` bytes of a tone around 128 that swings by `swing`.
inline std::string toneBytes(std::size_t count, int swing) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<char>(128 + (i % 2 == 0 ? swing : -swing));
  }
  return bytes;
}

inline std::string eightBitMonoWave(std::size_t dataBytes, std::uint32_t rate = 22050) {
  return riffFile({{"fmt ", formatBody(1, 1, rate, 8)}, {"data", toneBytes(dataBytes, 60)}});
}

inline std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Every read is held against the file's end, and counted.
class WatchedSource final : public ByteSource {
 public:
  explicit WatchedSource(std::string_view bytes, std::uint64_t failFrom = UINT64_MAX)
      : inner_(bytesOf(bytes)), failFrom_(failFrom) {}
  std::uint64_t size() const override { return inner_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> into) override {
    EXPECT_LE(offset + into.size(), inner_.size()) << "read past the end at " << offset;
    ++reads;
    bytesRead += into.size();
    if (offset + into.size() > failFrom_) {
      return offset >= failFrom_ ? 0 : inner_.readAt(offset, into.first(failFrom_ - offset));
    }
    return inner_.readAt(offset, into);
  }
  int reads = 0;
  std::uint64_t bytesRead = 0;

 private:
  SpanByteSource inner_;
  std::uint64_t failFrom_;
};

}  // namespace tonerom::testing
