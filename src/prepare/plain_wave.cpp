// The module's own reading of a plain RIFF WAVE file, so that the commonest source needs no
// library loaded: PCM at 8, 16, 24 or 32 bits, float at 32 or 64, plain or extensible. Its
// samples come out as the sound file library hands them over, bit for bit. Read with pread
// alone, never mapped: a file cut while it is read ends the sound where it was cut.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "prepare/source.h"

namespace tonerom::prepare {
namespace {

// Reads PCM and float WAVE data straight from its bytes, from a descriptor or from memory. The
// constructor of PlainWave walks the chunks until it has a format and the data after it, and notes
// where the samples lie. Frame reads then fetch whole frames by offset into one shared buffer and
// convert them from little-endian, while raw reads keep a position of their own. A caller reads
// only when openFailure is empty; a failure while reading is kept apart from it and told by failed
// and reason.
constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;
// Bytes 2 to 15 of the sub-format GUIDs whose first two bytes are a plain format tag.
constexpr std::array<unsigned char, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int kMostChannels = 1024;

// Put together by shifts, so neither the machine's byte order nor the alignment matters: 0x10 0x27
// gives 0x2710, 10000.
std::uint16_t little16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8U);
}

// Each byte is widened to unsigned before its shift; as an int, a last byte of 0x80 or more would
// be shifted into the sign bit.
std::uint32_t little32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8U | std::uint32_t{bytes[2]} << 16U |
         std::uint32_t{bytes[3]} << 24U;
}

// The bytes of the file by offset: a descriptor through pread, or memory.
class Bytes {
 public:
  // Virtual because PlainWave deletes its bytes through a pointer to this base.
  virtual ~Bytes() = default;
  virtual std::uint64_t size() const = 0;
  // How many were read into `into`; fewer only at the end or on a failure, which `error` tells.
  virtual std::size_t readAt(std::uint64_t offset, std::span<unsigned char> into) = 0;
  // An errno value, or 0. Nothing sets it back, so one failure marks the reads after it too.
  int error = 0;
};

class DescriptorBytes final : public Bytes {
 public:
  // The size is taken once, here. Anything but a regular file leaves an error, on which open()
  // refuses before it reads a byte. The descriptor is borrowed and never closed here.
  explicit DescriptorBytes(int descriptor) : descriptor_(descriptor) {
    struct stat found {};
    if (::fstat(descriptor, &found) != 0) {
      error = errno;
    } else if (S_ISREG(found.st_mode)) {
      size_ = static_cast<std::uint64_t>(found.st_size);
    } else {
      error = ESPIPE;
    }
  }
  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> into) override {
    std::size_t filled = 0;
    while (filled < into.size()) {
      // pread may give less than asked, hence the loop, and does not move the descriptor's own
      // offset.
      const ssize_t got = ::pread(descriptor_, into.data() + filled, into.size() - filled,
                                  static_cast<off_t>(offset + filled));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      // Either the end or a failure: what was read before it still counts.
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    return filled;
  }

 private:
  int descriptor_;
  std::uint64_t size_ = 0;
};

class MemoryBytes final : public Bytes {
 public:
  explicit MemoryBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> into) override {
    // Checked first, since the unsigned subtraction below would wrap for an offset past the end.
    if (offset >= bytes_.size()) return 0;
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
    if (count > 0) std::memcpy(into.data(), bytes_.data() + offset, count);
    return count;
  }

 private:
  std::span<const unsigned char> bytes_;
};

// The scale the library gives 24- and 32-bit samples, which it first puts into the top bits
// of 32: computed as it does, in double and then stored as float.
const float kIntegerScale = static_cast<float>(1.0 / static_cast<float>(0x80000000U));

class PlainWave final : public Source {
 public:
  // open() runs in the body, once the fields it writes have their initial values.
  explicit PlainWave(std::unique_ptr<Bytes> bytes) : bytes_(std::move(bytes)) {
    openFailure_ = open();
  }

  std::string_view openFailure() const override { return openFailure_; }
  const SourceInfo& info() const override { return info_; }

  std::int64_t readShorts(std::span<std::int16_t> into, std::int64_t frames) override {
    // Wider samples would lose bits as 16-bit ones, so they must be read as floats; asking for
    // them here is kept as a failure.
    if (info_.kind != Encoding::UnsignedEight && info_.kind != Encoding::Sixteen) {
      failure_ = "these samples are not read as 16-bit ones";
      return 0;
    }
    const std::size_t got = readFrames(frames);
    const std::size_t values = got * static_cast<std::size_t>(info_.channels);
    const unsigned char* from = buffer_.data();
    if (info_.kind == Encoding::UnsignedEight) {
      for (std::size_t i = 0; i < values; ++i) {
        // Unsigned with its middle at 128: 0 gives -32768, 128 gives 0 and 255 gives 32512.
        into[i] = static_cast<std::int16_t>((from[i] - 128) * 256);
      }
    } else {
      for (std::size_t i = 0; i < values; ++i) {
        // The cast brings the sign back: 0xFFFF becomes -1.
        into[i] = static_cast<std::int16_t>(little16(from + 2 * i));
      }
    }
    return static_cast<std::int64_t>(got);
  }

  std::int64_t readFloats(std::span<float> into, std::int64_t frames) override {
    const std::size_t got = readFrames(frames);
    const std::size_t values = got * static_cast<std::size_t>(info_.channels);
    const unsigned char* from = buffer_.data();
    switch (info_.kind) {
      case Encoding::UnsignedEight:
        for (std::size_t i = 0; i < values; ++i) {
          // 0 gives -1.0, 128 gives 0.0 and 255 gives 0.9921875.
          into[i] = static_cast<float>(from[i] - 128) * (1.0F / 128.0F);
        }
        break;
      case Encoding::Sixteen:
        for (std::size_t i = 0; i < values; ++i) {
          into[i] = static_cast<float>(static_cast<std::int16_t>(little16(from + 2 * i))) *
                    (1.0F / 32768.0F);
        }
        break;
      case Encoding::TwentyFour:
        for (std::size_t i = 0; i < values; ++i) {
          const unsigned char* at = from + 3 * i;
          // The three bytes fill the top of the word, so the sign lands in the top bit and needs
          // no extension: 00 00 80 becomes 0x80000000, which the scale turns into -1.0, and 00 00
          // 40 becomes 0.5.
          const auto value =
              static_cast<std::int32_t>(std::uint32_t{at[0]} << 8U | std::uint32_t{at[1]} << 16U |
                                        std::uint32_t{at[2]} << 24U);
          into[i] = static_cast<float>(value) * kIntegerScale;
        }
        break;
      case Encoding::ThirtyTwo:
        for (std::size_t i = 0; i < values; ++i) {
          // A float holds 24 significant bits, so the lowest ones may round: 0x7FFFFFFF comes out
          // as 1.0.
          into[i] =
              static_cast<float>(static_cast<std::int32_t>(little32(from + 4 * i))) * kIntegerScale;
        }
        break;
      case Encoding::Float:
        for (std::size_t i = 0; i < values; ++i) {
          // The bits as they stand, with no clamp: values beyond full scale, infinities and NaN
          // pass on to the caller.
          into[i] = std::bit_cast<float>(little32(from + 4 * i));
        }
        break;
      case Encoding::Double:
        for (std::size_t i = 0; i < values; ++i) {
          // The low half comes first in the file.
          const std::uint64_t bits = std::uint64_t{little32(from + 8 * i)} |
                                     std::uint64_t{little32(from + 8 * i + 4)} << 32U;
          into[i] = static_cast<float>(std::bit_cast<double>(bits));
        }
        break;
      default:
        return 0;
    }
    return static_cast<std::int64_t>(got);
  }

  std::int64_t readRaw(std::span<unsigned char> into) override {
    // rawAt_ never passes dataBytes_, so this cannot wrap. copySamples asks for one byte more than
    // it has room for, and gets none at the end of the data.
    const std::uint64_t left = dataBytes_ - rawAt_;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), left));
    const std::size_t got = bytes_->readAt(dataOffset_ + rawAt_, into.first(wanted));
    noteError();
    // Only the raw position moves: a frame read after this still starts at next_.
    rawAt_ += got;
    return static_cast<std::int64_t>(got);
  }

  // The positions are mere numbers, so this cannot fail. A failure noted earlier stays noted.
  bool rewind() override {
    next_ = 0;
    rawAt_ = 0;
    return true;
  }
  bool failed() const override { return !failure_.empty(); }
  std::string_view reason() const override { return failure_; }

 private:
  // Why the header cannot be read here; empty when it can.
  std::string_view open() {
    if (bytes_->error != 0) return "the file cannot be read by position";
    std::array<unsigned char, 12> riff{};
    // The size in bytes 4 to 7 is not looked at; the walk below goes by the size of the file.
    if (bytes_->readAt(0, riff) != riff.size() || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
      return "not a plain RIFF WAVE file";
    }
    const std::uint64_t size = bytes_->size();
    std::uint64_t offset = riff.size();
    bool format = false;
    // A chunk may claim to reach past the end, so the offset is compared before the subtraction,
    // which would wrap. 8 bytes are a chunk's name and size.
    while (offset <= size && size - offset >= 8) {
      std::array<unsigned char, 8> header{};
      if (bytes_->readAt(offset, header) != header.size()) break;
      const std::uint64_t body = little32(header.data() + 4);
      if (std::memcmp(header.data(), "fmt ", 4) == 0) {
        if (format) return "a second fmt chunk";
        if (const std::string_view refused = readFormat(offset + 8, body); !refused.empty()) {
          return refused;
        }
        format = true;
      } else if (std::memcmp(header.data(), "data", 4) == 0) {
        // Frames cannot be counted before the block align is known.
        if (!format) return "the data chunk comes before the fmt chunk";
        dataOffset_ = offset + 8;
        // Declared past the end of the file, or streamed without a size: to its end.
        const std::uint64_t present = std::min(body, size - dataOffset_);
        // With 1044 bytes in the file and the data at 44, a declared 0xFFFFFFFF becomes 1000.
        dataBytes_ = present;
        // A last piece shorter than a frame is not counted: 1002 bytes at 4 a frame make 250. Raw
        // reads still reach it.
        info_.frames = static_cast<std::int64_t>(present / blockAlign_);
        info_.seekable = true;
        return {};
      }
      // Chunks start at even offsets: a body of 5 bytes takes 8 + 5 + 1 = 14. In 64 bits, so that
      // the largest body does not wrap the sum.
      offset += 8 + body + (body & 1U);
    }
    return format ? "no data chunk" : "no fmt chunk";
  }

  // Takes the offset and the size of the chunk's body, and sets blockAlign_ and info_ up to the
  // length. Returns why it refuses, or nothing; a refusal may leave some of them set.
  std::string_view readFormat(std::uint64_t offset, std::uint64_t size) {
    std::array<unsigned char, 40> fmt{};
    if (size < 16) return "the fmt chunk is too short";
    // At most the 40 bytes of the extensible form; what a shorter chunk lacks stays zero.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, fmt.size()));
    if (bytes_->readAt(offset, std::span(fmt).first(wanted)) != wanted) {
      return "the fmt chunk is cut short";
    }
    std::uint16_t tag = little16(fmt.data());
    const int channels = little16(fmt.data() + 2);
    const std::uint32_t rate = little32(fmt.data() + 4);
    blockAlign_ = little16(fmt.data() + 12);
    const unsigned bits = little16(fmt.data() + 14);
    info_.container = "WAV";
    if (tag == kExtensible) {
      if (wanted < fmt.size()) return "the extensible fmt chunk is too short";
      // The GUID takes bytes 24 to 39: the plain tag in the first two, this tail from 26 on.
      if (!std::equal(kSubFormatTail.begin(), kSubFormatTail.end(), fmt.begin() + 26)) {
        return "an extensible sub-format of another kind";
      }
      // Valid bits below the container's are read as the container's, as the library does.
      tag = little16(fmt.data() + 24);
      info_.container = "WAV (extensible)";
    }
    if (channels < 1 || channels > kMostChannels) return "a channel count read elsewhere";
    // The rate is kept as an int, which holds no more than this.
    if (rate == 0 || rate > 0x7FFFFFFFU) return "a sample rate read elsewhere";
    // The conversions step from sample to sample without padding, so a frame must be exactly its
    // samples: two channels at 24 bits take 2 x 3 = 6 bytes. 20 bits are refused, being no whole
    // number of bytes.
    if (blockAlign_ != channels * (bits / 8) || bits % 8 != 0)
      return "a block align read elsewhere";
    if (tag == kPcm && bits == 8) {
      info_.kind = Encoding::UnsignedEight;
      info_.encoding = "Unsigned 8 bit PCM";
    } else if (tag == kPcm && bits == 16) {
      info_.kind = Encoding::Sixteen;
      info_.encoding = "Signed 16 bit PCM";
    } else if (tag == kPcm && bits == 24) {
      info_.kind = Encoding::TwentyFour;
      info_.encoding = "Signed 24 bit PCM";
    } else if (tag == kPcm && bits == 32) {
      info_.kind = Encoding::ThirtyTwo;
      info_.encoding = "Signed 32 bit PCM";
    } else if (tag == kFloat && bits == 32) {
      info_.kind = Encoding::Float;
      info_.encoding = "32 bit float";
    } else if (tag == kFloat && bits == 64) {
      info_.kind = Encoding::Double;
      info_.encoding = "64 bit float";
    } else {
      return "an encoding read elsewhere";
    }
    info_.channels = channels;
    info_.rate = static_cast<int>(rate);
    return {};
  }

  // Up to `frames` whole frames into the buffer, from the next one on; how many.
  std::size_t readFrames(std::int64_t frames) {
    // next_ never passes the frame count, so this cannot wrap. `frames` must not be negative: as
    // unsigned it would ask for all that is left.
    const auto left = static_cast<std::uint64_t>(info_.frames) - next_;
    const std::uint64_t wanted = std::min<std::uint64_t>(static_cast<std::uint64_t>(frames), left);
    const auto bytes = static_cast<std::size_t>(wanted * blockAlign_);
    // Only ever grown, so reads of one size allocate once. Bytes past those just read are left
    // from an earlier call.
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    const std::size_t got =
        bytes_->readAt(dataOffset_ + next_ * blockAlign_, std::span(buffer_).first(bytes));
    noteError();
    // A frame cut off while the file is read is no frame.
    const std::size_t whole = got / blockAlign_;
    // Only whole frames move the position: 10001 bytes at 4 a frame move it by 2500, and the odd
    // byte is read again next time.
    next_ += whole;
    return whole;
  }

  // The frames read before the failure are still handed over, so a caller asks failed() once the
  // reads end.
  void noteError() {
    if (bytes_->error != 0) failure_ = "the file could not be read";
  }

  std::unique_ptr<Bytes> bytes_;
  SourceInfo info_;
  std::string_view openFailure_;
  std::string_view failure_;
  // Bytes in a frame. At least 1 once readFormat has accepted a format, so the divisions by it
  // hold.
  std::uint64_t blockAlign_ = 1;
  std::uint64_t dataOffset_ = 0;
  // Not rounded to whole frames.
  std::uint64_t dataBytes_ = 0;
  // The next frame to read, counted from the start of the data; rawAt_ counts bytes from there.
  std::uint64_t next_ = 0;
  std::uint64_t rawAt_ = 0;
  std::vector<unsigned char> buffer_;
};

}  // namespace

// The descriptor stays the caller's, and must stay open as long as the source is read.
std::unique_ptr<Source> openPlainWave(int descriptor) {
  return std::make_unique<PlainWave>(std::make_unique<DescriptorBytes>(descriptor));
}

// The bytes are viewed, not copied, and must outlive the source.
std::unique_ptr<Source> openPlainWave(std::span<const unsigned char> bytes) {
  return std::make_unique<PlainWave>(std::make_unique<MemoryBytes>(bytes));
}

}  // namespace tonerom::prepare
