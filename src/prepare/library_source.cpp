// The sound file library's reading of a source: any format it knows, from a descriptor or from
// memory.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "prepare/source.h"

namespace tonerom::prepare {
namespace {

// Reads sound through libsndfile behind the Source interface. Each opener builds a LibrarySource,
// whose constructor opens the file at once and then fills in either the SourceInfo or the text of
// the open failure. A caller has to look at openFailure before it reads, because a failed open
// leaves no handle to read from. Reads, rewinds and errors then go straight to that handle and
// share its one position. The tables and the switch turn the library's format word into names and
// an Encoding.
struct Named {
  int format;
  std::string_view name;
};

// Names of our own: the library's own texts carry the names of the makers of some formats.
constexpr Named kContainers[] = {
    {SF_FORMAT_WAV, "WAV"},   {SF_FORMAT_WAVEX, "WAV (extensible)"},
    {SF_FORMAT_RF64, "RF64"}, {SF_FORMAT_AIFF, "AIFF"},
    {SF_FORMAT_AU, "AU"},     {SF_FORMAT_SVX, "8SVX"},
    {SF_FORMAT_FLAC, "FLAC"}, {SF_FORMAT_OGG, "Ogg"},
    {SF_FORMAT_MPEG, "MPEG"}, {SF_FORMAT_RAW, "raw"},
};

constexpr Named kEncodings[] = {
    {SF_FORMAT_PCM_S8, "Signed 8 bit PCM"},
    {SF_FORMAT_PCM_U8, "Unsigned 8 bit PCM"},
    {SF_FORMAT_PCM_16, "Signed 16 bit PCM"},
    {SF_FORMAT_PCM_24, "Signed 24 bit PCM"},
    {SF_FORMAT_PCM_32, "Signed 32 bit PCM"},
    {SF_FORMAT_FLOAT, "32 bit float"},
    {SF_FORMAT_DOUBLE, "64 bit float"},
    {SF_FORMAT_ULAW, "U-Law"},
    {SF_FORMAT_ALAW, "A-Law"},
    {SF_FORMAT_IMA_ADPCM, "IMA ADPCM"},
    {SF_FORMAT_MS_ADPCM, "ADPCM"},
    {SF_FORMAT_GSM610, "GSM 6.10"},
    {SF_FORMAT_VOX_ADPCM, "VOX ADPCM"},
    {SF_FORMAT_G721_32, "32kbs G721 ADPCM"},
    {SF_FORMAT_G723_24, "24kbs G723 ADPCM"},
    {SF_FORMAT_G723_40, "40kbs G723 ADPCM"},
    {SF_FORMAT_VORBIS, "Vorbis"},
    {SF_FORMAT_OPUS, "Opus"},
    {SF_FORMAT_ALAC_16, "16 bit lossless"},
    {SF_FORMAT_ALAC_20, "20 bit lossless"},
    {SF_FORMAT_ALAC_24, "24 bit lossless"},
    {SF_FORMAT_ALAC_32, "32 bit lossless"},
    {SF_FORMAT_MPEG_LAYER_I, "MPEG layer I"},
    {SF_FORMAT_MPEG_LAYER_II, "MPEG layer II"},
    {SF_FORMAT_MPEG_LAYER_III, "MPEG layer III"},
};

// `format` has to be masked to the part the table lists, since it is compared whole. The text
// returned is a literal, so it outlives the source.
template <std::size_t N>
std::string_view formatName(const Named (&names)[N], int format) {
  for (const Named& named : names) {
    if (named.format == format) return named.name;
  }
  return "another format";
}

// The container bits are masked off first, so 16-bit PCM gives Sixteen in a WAV and in an AIFF
// alike.
Encoding encodingOf(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
      return Encoding::UnsignedEight;
    case SF_FORMAT_PCM_S8:
      return Encoding::SignedEight;
    case SF_FORMAT_PCM_16:
      return Encoding::Sixteen;
    case SF_FORMAT_PCM_24:
      return Encoding::TwentyFour;
    case SF_FORMAT_PCM_32:
      return Encoding::ThirtyTwo;
    case SF_FORMAT_FLOAT:
      return Encoding::Float;
    case SF_FORMAT_DOUBLE:
      return Encoding::Double;
    default:
      return Encoding::Other;
  }
}

class LibrarySource final : public Source {
 public:
  // Whether it is a stream is asked of the descriptor first: a failed open leaves the library's
  // own word unset, and may have let the descriptor go.
  explicit LibrarySource(int descriptor)
      : stream_(::lseek(descriptor, 0, SEEK_CUR) < 0 && errno == ESPIPE) {
    // With SF_FALSE, sf_close leaves the descriptor open: it is not this object's to close.
    file_ = sf_open_fd(descriptor, SFM_READ, &sf_, SF_FALSE);
    opened();
  }
  // The memory is set before the open, because the library already calls the callbacks while it
  // reads the header. The bytes are not copied and must outlive this object.
  explicit LibrarySource(std::span<const unsigned char> bytes) : memory_{bytes, 0} {
    file_ = sf_open_virtual(&io_, SFM_READ, &sf_, &memory_);
    opened();
  }
  // A copy would close the same handle twice, and the library keeps the address of this object's
  // memory_.
  LibrarySource(const LibrarySource&) = delete;
  LibrarySource& operator=(const LibrarySource&) = delete;
  ~LibrarySource() override {
    if (file_ != nullptr) (void)sf_close(file_);
  }

  std::string_view openFailure() const override { return openFailure_; }
  const SourceInfo& info() const override { return info_; }

  // `frames` counts frames, not values: `into` must hold `frames` times the channels, and its size
  // is not checked here.
  std::int64_t readShorts(std::span<std::int16_t> into, std::int64_t frames) override {
    return sf_readf_short(file_, into.data(), frames);
  }
  std::int64_t readFloats(std::span<float> into, std::int64_t frames) override {
    return sf_readf_float(file_, into.data(), frames);
  }
  // Counted in bytes, where the two reads above count frames.
  std::int64_t readRaw(std::span<unsigned char> into) override {
    return sf_read_raw(file_, into.data(), static_cast<sf_count_t>(into.size()));
  }
  bool rewind() override { return sf_seek(file_, 0, SEEK_SET) == 0; }
  bool failed() const override { return sf_error(file_) != SF_ERR_NO_ERROR; }
  std::string_view reason() const override { return sf_strerror(file_); }

 private:
  void opened() {
    if (file_ == nullptr) {
      // Without a handle the library answers for its latest failed open, so this is asked right
      // after it.
      const int error = sf_error(nullptr);
      // Formats that must seek fail on a stream with a reason of their own, or none.
      openFailure_ = stream_ && error != SF_ERR_UNRECOGNISED_FORMAT && error != SF_ERR_SYSTEM
                         ? "this format cannot be read from a pipe"
                         : sf_error_number(error);
      return;
    }
    info_.container = formatName(kContainers, sf_.format & SF_FORMAT_TYPEMASK);
    info_.encoding = formatName(kEncodings, sf_.format & SF_FORMAT_SUBMASK);
    info_.kind = encodingOf(sf_.format);
    info_.channels = sf_.channels;
    info_.rate = sf_.samplerate;
    info_.frames = sf_.frames;
    info_.seekable = sf_.seekable != 0;
    // prepareSound then reports no shortfall when fewer frames are decoded than this length
    // announced.
    info_.lengthEstimated = (sf_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  }

  // What the callbacks get as their user data. `at` stays within 0 and the size, which the read
  // below relies on.
  struct Memory {
    std::span<const unsigned char> bytes;
    sf_count_t at;
  };
  static Memory& of(void* memory) { return *static_cast<Memory*>(memory); }
  static constexpr SF_VIRTUAL_IO kMemoryIo = {
      [](void* m) { return static_cast<sf_count_t>(of(m).bytes.size()); },
      [](sf_count_t offset, int whence, void* m) {
        Memory& memory = of(m);
        const auto size = static_cast<sf_count_t>(memory.bytes.size());
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? memory.at : size;
        // Compared without adding first, so that a huge offset cannot overflow. With 100 bytes and
        // the position at 40, SEEK_CUR takes offsets from -40 to 60; a refused one leaves the
        // position where it was.
        if (offset < -base || offset > size - base) return static_cast<sf_count_t>(-1);
        memory.at = base + offset;
        return memory.at;
      },
      [](void* into, sf_count_t count, void* m) {
        Memory& memory = of(m);
        const auto left = static_cast<sf_count_t>(memory.bytes.size()) - memory.at;
        // A read past the end gives what is left: at 90 of 100 bytes, a count of 64 gives 10. A
        // negative count gives 0.
        const sf_count_t n = std::clamp<sf_count_t>(count, 0, left);
        // An empty span may have a null pointer, which memcpy must not be given.
        if (n > 0) std::memcpy(into, memory.bytes.data() + memory.at, static_cast<std::size_t>(n));
        memory.at += n;
        return n;
      },
      [](const void*, sf_count_t, void*) { return static_cast<sf_count_t>(0); },
      [](void* m) { return of(m).at; },
  };

  SF_INFO sf_{};
  SourceInfo info_;
  Memory memory_{};
  SF_VIRTUAL_IO io_ = kMemoryIo;  // the library takes it as its own to change
  SNDFILE* file_ = nullptr;
  std::string_view openFailure_;
  bool stream_ = false;
};

}  // namespace

// A failed open still returns an object; openFailure tells.
std::unique_ptr<Source> openLibrarySource(int descriptor) {
  return std::make_unique<LibrarySource>(descriptor);
}

std::unique_ptr<Source> openLibrarySource(std::span<const unsigned char> bytes) {
  return std::make_unique<LibrarySource>(bytes);
}

}  // namespace tonerom::prepare
