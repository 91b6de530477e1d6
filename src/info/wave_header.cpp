/*
 * Decides the file's kind from one buffered read of its start and, for a RIFF WAVE file, follows
 * the chunk list from byte 12. HeaderWalk fills the caller's WaveInfo by reference: run() loads
 * the buffer first, walkChunks() steps from header to header, and readFormat() and noteData()
 * record the two chunks that matter. Bytes come through read(), which serves them from the buffer
 * or, past it, from the source. Damage becomes a sentence in `problems`, and `walkEnd` tells how
 * far the walk got, so a missing chunk is reported only after a whole walk.
 */
#include "info/wave_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tonerom {

std::size_t SpanByteSource::readAt(std::uint64_t offset, std::span<unsigned char> into) {
  // Returning here first keeps the subtraction below from wrapping round.
  if (offset >= bytes_.size()) return 0;
  const auto count =
      static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (count > 0) std::memcpy(into.data(), bytes_.data() + offset, count);
  return count;
}

namespace {

constexpr std::uint64_t kRiffHeaderSize = 12;  // "RIFF", its size, the form type
constexpr std::uint64_t kChunkHeaderSize = 8;  // the id and the body's size
constexpr std::size_t kShortFormatSize = 16;
// The sub-format GUID takes bytes 24 to 39, so a shorter body cannot hold it whole.
constexpr std::size_t kExtensibleFormatSize = 40;

// GUID bytes 2 to 15 of the sub-formats whose first two bytes are a plain format tag.
constexpr std::array<unsigned char, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t littleEndian16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
  // Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more shifted as
  // an int would reach the sign bit. 44 AC 00 00 gives 0xAC44, 44100.
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::string_view textOf(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool printable(std::string_view id) {
  // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7E.
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// "fmt chunk", "LIST chunk"; an id of other characters is quoted: `chunk "a-b "`.
std::string chunkName(std::string_view id) {
  // For an id of four spaces the search gives npos, and npos + 1 wraps to 0: the trimmed id is
  // empty and the id is quoted instead.
  std::string_view trimmed = id.substr(0, id.find_last_not_of(' ') + 1);
  const bool plain = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (plain) return std::string(trimmed) + " chunk";
  return "chunk \"" + std::string(id) + "\"";
}

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// "position 37": offsets as the 1-based positions the answers count in.
std::string position(std::uint64_t offset) {
  return "position " + number(offset + 1);
}

// Good for one run(): the flags and the problems only accumulate. It keeps references, so the
// source and the result must outlive it.
class HeaderWalk {
 public:
  HeaderWalk(ByteSource& source, WaveInfo& info)
      : source_(source), info_(info), fileSize_(source.size()) {}

  void run() {
    readHead();
    const std::span<const unsigned char> head = std::span(head_).first(headFilled_);
    info_.kind = recognizeSoundKind(head);
    const std::string_view text = textOf(head.first(std::min<std::size_t>(head.size(), 12)));
    // Checked before the kind is used: without room for a form type, recognizeSoundKind takes such
    // a stub for another RIFF form. Past this test and the next, a "RIFF" text has its full 12
    // bytes, which the substr at 8 relies on.
    if (text.starts_with("RIFF") && fileSize_ < kRiffHeaderSize) {
      info_.kind = SoundKind::Unknown;
      problem("the file starts with \"RIFF\" but ends after " + number(fileSize_) +
              " bytes, inside the RIFF header");
      return;
    }
    // Only the first 12 bytes are demanded here. A read that fell short later is reported by
    // read(), if the walk needs the lost bytes.
    if (headFilled_ < std::min(kRiffHeaderSize, fileSize_)) {
      readFailedAt(headFilled_);
      return;
    }
    if (info_.kind == SoundKind::OtherRiff) {
      info_.riffVariant = !text.starts_with("RIFF");
      const std::string_view form = info_.riffVariant ? text.substr(0, 4) : text.substr(8, 4);
      info_.riffForm = printable(form) ? std::string(form) : std::string();
      return;
    }
    if (info_.kind != SoundKind::RiffWave) return;
    info_.isWave = true;
    const std::uint64_t riffSize = littleEndian32(head.data() + 4);
    // The field leaves out the id and itself. With 1000 sound bytes after a 44-byte header it says
    // 1036, and the file has 1044. The 64-bit sum cannot overflow.
    const std::uint64_t riffEnd = riffSize + 8;
    if (riffEnd != fileSize_) {
      problem("RIFF size field says " + number(riffSize) + " (a file of " + number(riffEnd) +
              " bytes) but the file is " + number(fileSize_) + " bytes");
    }
    walkChunks(riffEnd);
    if (info_.hasData) {
      const std::uint64_t dataEnd = info_.dataOffset + info_.dataPresentSize;
      // The walk may have ended before the bytes after the data, so they are judged by count:
      // after 5 data bytes one more passes as the pad, two set the flag.
      if (fileSize_ - dataEnd > (info_.dataPresentSize & 1)) info_.otherChunks = true;
    }
    // A walk that stopped early proves nothing about chunks it did not reach.
    if (info_.walkEnd != WalkEnd::Whole) return;
    if (!sawFormat_) problem("no fmt chunk");
    if (!info_.hasData) problem("no data chunk");
  }

 private:
  // The walked bytes, and enough more for the header and fmt body of a chunk that starts at
  // their last byte.
  static constexpr std::uint64_t kHeadSize =
      kWalkedBytes + kChunkHeaderSize + kExtensibleFormatSize;

  void readHead() {
    headWanted_ = static_cast<std::size_t>(std::min(kHeadSize, fileSize_));
    head_.resize(headWanted_);
    headFilled_ = headWanted_ == 0 ? 0 : std::min(source_.readAt(0, head_), headWanted_);
  }

  void readFailedAt(std::uint64_t offset) {
    info_.readFailed = true;
    info_.walkEnd = WalkEnd::NotWalked;
    problem("reading the file failed at " + position(offset));
  }

  // Fills `into` from `offset`: from the bytes read at the start, or from the file past them.
  bool read(std::uint64_t offset, std::span<unsigned char> into) {
    if (into.empty()) return true;  // nothing to ask, not even at the end of the file
    // A request that lies only partly in the buffer is read from the source as a whole.
    if (offset + into.size() <= headFilled_) {
      std::memcpy(into.data(), head_.data() + offset, into.size());
      return true;
    }
    // Past the bytes read at the start, unless reading them already fell short.
    if (headFilled_ == headWanted_ && source_.readAt(offset, into) == into.size()) return true;
    readFailedAt(offset);
    return false;
  }

  void problem(std::string text) { info_.problems.push_back(std::move(text)); }

  void endWalk(WalkEnd how, std::uint64_t offset) {
    info_.walkEnd = how;
    info_.walkEndOffset = offset;
  }

  void walkChunks(std::uint64_t riffEnd) {
    std::uint64_t offset = kRiffHeaderSize;
    int pastWalkedBytes = 0;
    // Offsets stay within the file: a body is compared with what is left, never added first.
    while (offset < fileSize_) {
      // A fmt chunk that was seen but unusable counts as found too, as later ones are ignored.
      // While either chunk is missing, the walk goes on past riffEnd, so a wrong RIFF size does
      // not hide it.
      const bool foundAll = sawFormat_ && info_.hasData;
      // Bytes after the RIFF's own end are not chunks of it once everything is found; past the
      // walked bytes nothing more needs finding then.
      if (foundAll && (offset >= riffEnd || offset >= kWalkedBytes)) break;
      // The count rises only past the walked bytes: 1024 chunks there are walked, and the next one
      // ends the walk.
      if (offset >= kWalkedBytes && pastWalkedBytes++ == kMaxChunksPastWalkedBytes) {
        endWalk(WalkEnd::Stopped, offset);
        return;
      }
      const std::uint64_t left = fileSize_ - offset;
      if (left < kChunkHeaderSize) {
        problem(number(left) + " bytes at " + position(offset) + " are too few for a chunk header");
        break;
      }
      std::array<unsigned char, kChunkHeaderSize> header{};
      // readFailedAt() has already set how the walk ended, so endWalk() must not overwrite it.
      if (!read(offset, header)) return;
      const std::string_view id = textOf(std::span(header).first(4));
      if (!printable(id)) {
        problem("the bytes at " + position(offset) +
                " are no chunk header; the rest of the file is not read as chunks");
        endWalk(WalkEnd::Damaged, offset);
        return;
      }
      const std::uint64_t size = littleEndian32(header.data() + 4);
      const std::uint64_t body = offset + kChunkHeaderSize;
      // At least 8 bytes are left here, so `body` is at most the file's size and the difference
      // cannot wrap.
      const std::uint64_t present = std::min(size, fileSize_ - body);
      if (id == "fmt ") {
        if (!readFormat(offset, body, size, present)) return;
      } else if (id == "data") {
        noteData(offset, body, size, present);
      } else if (id != "fact" || size != 4) {
        info_.otherChunks = true;
      }
      if (present < size) {
        problem(chunkName(id) + " at " + position(offset) + " declares " + number(size) +
                " bytes but the file holds only " + number(present));
        break;  // the chunk runs to the end of the file
      }
      // An odd-sized body is followed by a pad byte; a last one without it is harmless.
      offset = body + size + (size & 1);
    }
    // A cut-off tail or a truncated chunk ends here too, with `offset` still at its start. After
    // an odd last body without a pad, `offset` is one past the file's size.
    endWalk(WalkEnd::Whole, offset);
  }

  void noteData(std::uint64_t offset, std::uint64_t body, std::uint64_t size,
                std::uint64_t present) {
    // The first data chunk wins, even an empty one.
    if (info_.hasData) {
      info_.repeatedChunk = true;
      problem("a second data chunk at " + position(offset) + " is ignored");
      return;
    }
    info_.hasData = true;
    info_.dataOffset = body;
    info_.dataDeclaredSize = size;
    info_.dataPresentSize = present;
  }

  // False when reading failed.
  bool readFormat(std::uint64_t offset, std::uint64_t body, std::uint64_t size,
                  std::uint64_t present) {
    if (sawFormat_) {
      info_.repeatedChunk = true;
      problem("a second fmt chunk at " + position(offset) + " is ignored");
      return true;
    }
    // Set before anything can fail: a short or truncated chunk then gives no "no fmt chunk" as
    // well, and a later one counts as repeated.
    sawFormat_ = true;
    info_.formatOffset = offset;
    info_.formatSize = size;
    std::array<unsigned char, kExtensibleFormatSize> bytes{};
    const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(present, bytes.size()));
    if (!read(body, std::span(bytes).first(got))) return false;
    // The declared size is tested before the bytes obtained, so a chunk that is short by its own
    // header is told apart from one the file cuts off.
    if (size < kShortFormatSize) {
      problem("fmt chunk too short (" + number(size) + " bytes)");
      return true;
    }
    if (got < kShortFormatSize) return true;  // truncated, which the walk reports
    info_.hasFormat = true;
    info_.formatTag = littleEndian16(bytes.data());
    info_.channels = littleEndian16(bytes.data() + 2);
    info_.sampleRate = littleEndian32(bytes.data() + 4);
    info_.bytesPerSecond = littleEndian32(bytes.data() + 8);
    info_.blockAlign = littleEndian16(bytes.data() + 12);
    info_.bitsPerSample = littleEndian16(bytes.data() + 14);
    // Must come before checkFormat(), whose PCM checks depend on the real tag.
    if (info_.formatTag == kFormatExtensible) readSubFormat(size, std::span(bytes).first(got));
    checkFormat();
    return true;
  }

  // On each early return the tag stays kFormatExtensible, while `extensible` is set in any case.
  void readSubFormat(std::uint64_t size, std::span<const unsigned char> bytes) {
    info_.extensible = true;
    if (size < kExtensibleFormatSize) {
      problem("extensible fmt chunk too short for its sub-format (" + number(size) + " bytes)");
      return;
    }
    if (bytes.size() < kExtensibleFormatSize) return;  // truncated, which the walk reports
    const auto guid = bytes.subspan(24, 16);
    if (!std::equal(kSubFormatTail.begin(), kSubFormatTail.end(), guid.begin() + 2)) {
      problem("extensible fmt chunk names a sub-format of an unknown kind");
      return;
    }
    info_.formatTag = littleEndian16(guid.data());
  }

  void checkFormat() {
    if (info_.channels == 0) problem("fmt chunk says 0 channels");
    if (info_.sampleRate == 0) problem("fmt chunk says a sample rate of 0 Hz");
    if (info_.blockAlign == 0) problem("fmt chunk says a block align of 0 bytes");
    // The block align is derived from channels and bits for PCM alone; other formats are not held
    // to that rule.
    if (info_.formatTag != kFormatPcm) return;
    if (info_.bitsPerSample == 0) {
      problem("fmt chunk says 0 bits per sample");
      return;
    }
    // Bits are rounded up to whole bytes: 2 channels of 12 bits make 2 * 2 = 4.
    const unsigned expected = info_.channels * ((info_.bitsPerSample + 7u) / 8u);
    if (info_.channels != 0 && info_.blockAlign != 0 && info_.blockAlign != expected) {
      problem("fmt chunk says a block align of " + number(info_.blockAlign) + " bytes, not the " +
              number(expected) + " of " + number(info_.channels) + " channels of " +
              number(info_.bitsPerSample) + " bits");
    }
  }

  ByteSource& source_;
  WaveInfo& info_;
  const std::uint64_t fileSize_;
  std::vector<unsigned char> head_;
  std::size_t headWanted_ = 0;
  // Fewer than headWanted_ means the first read failed part way; read() then asks the source for
  // nothing more.
  std::size_t headFilled_ = 0;
  bool sawFormat_ = false;
};

}  // namespace

WaveInfo readWaveHeader(ByteSource& source) {
  WaveInfo info;
  HeaderWalk(source, info).run();
  return info;
}

}  // namespace tonerom
