// The tool's private sound library: decodes a sound source (see prepare/source.h), mixes
// it to mono, resamples it when the rates differ and reduces it to 8-bit unsigned samples, in
// chunks, decoding no more of the source than the samples can hold. It writes no file.
#include <soxr.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "prepare/decoding.h"
#include "prepare/dynamics.h"
#include "prepare/prepare_abi.h"
#include "prepare/rc_make_up.h"
#include "prepare/reduction.h"
#include "prepare/sound_road.h"
#include "prepare/source.h"
#include "prepare/source_bounds.h"

namespace tonerom::prepare {
namespace {

// Frames decoded at a time: small enough to stay in the cache, large enough that the calls cost
// nothing.
constexpr std::size_t kChunkFrames = 4096;
constexpr double kFadeSeconds = 0.005;
// The gate: the sound kept whole this long before it returns, the dither faded over this long
// at each end of a piece of silence, and no piece shorter.
constexpr double kGateHoldSeconds = 0.020;
constexpr double kGateFadeSeconds = 0.015;
constexpr double kGateShortestSeconds = static_cast<double>(ToneromGateShortestMs) / 1000.0;
// The limiter: how far it looks ahead, and how slowly its gain comes back.
constexpr double kLookAheadSeconds = 0.005;
constexpr double kReleaseSeconds = 0.060;
// The corner of an RC the rate can make up: at most this share of the rate (45 %).
constexpr double kRcShareOfRate = 0.45;

template <std::size_t N>
void setText(char (&field)[N], std::string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

class Resampler {
 public:
  Resampler(double from, double to) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    resampler_ = soxr_create(from, to, 1, &error_, &io, &quality, &runtime);
  }
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
  ~Resampler() {
    if (resampler_ != nullptr) soxr_delete(resampler_);
  }

  const char* error() const { return error_; }

  // Takes what it can of `in` (empty: the input has ended), counted in `used`, and returns
  // how many samples it put into `out`.
  std::size_t process(std::span<const float> in, std::span<float> out, std::size_t& used) {
    std::size_t made = 0;
    used = 0;
    error_ = soxr_process(resampler_, in.empty() ? nullptr : in.data(), in.size(),
                          in.empty() ? nullptr : &used, out.data(), out.size(), &made);
    return made;
  }

 private:
  soxr_t resampler_ = nullptr;
  soxr_error_t error_ = nullptr;
};

// The source's frames, a chunk at a time, mixed to mono or one channel taken, the levels of
// both kept. 8- and 16-bit sources are read as 16-bit samples, which the library hands over
// without a conversion of its own.
class MonoReader {
 public:
  // `channel` 0-based, or -1 for the mix.
  MonoReader(Source& file, int channel)
      : file_(file),
        channels_(file.info().channels),
        channel_(channel),
        sixteenBit_(readAsSixteenBit(file.info())),
        levels_(channels_) {
    const std::size_t values = kChunkFrames * static_cast<std::size_t>(channels_);
    if (sixteenBit_) {
      shorts_.resize(values);
    } else {
      floats_.resize(values);
    }
  }

  // Frames read into `mono` (at most kChunkFrames); 0 at the end or on a failure.
  std::size_t next(std::span<float> mono) {
    const auto frames = static_cast<std::int64_t>(std::min(mono.size(), kChunkFrames));
    const std::int64_t got =
        sixteenBit_ ? file_.readShorts(shorts_, frames) : file_.readFloats(floats_, frames);
    if (got <= 0) return 0;
    const auto count = static_cast<std::size_t>(got);
    const std::size_t values = count * static_cast<std::size_t>(channels_);
    const std::span<float> out = mono.first(count);
    if (sixteenBit_) {
      spread(std::span<const std::int16_t>(shorts_).first(values), out);
    } else {
      spread(std::span<const float>(floats_).first(values), out);
    }
    return count;
  }

  const ChannelLevels& levels() const { return levels_; }

 private:
  // The frames as one signal, the mix or the channel taken alone, and their levels.
  template <typename Value>
  void spread(std::span<const Value> frames, std::span<float> out) {
    if (channel_ < 0) {
      mixToMono(frames, channels_, out);
    } else {
      takeChannel(frames, channels_, channel_, out);
    }
    // 16-bit samples are always finite.
    if constexpr (std::is_same_v<Value, float>) silenceNonFinite(out);
    // The mix's level is measured on the mix itself; a channel taken alone has its own.
    if (channels_ > 1) levels_.addFrames(frames, channel_ < 0 ? out : std::span<const float>());
  }

  static bool readAsSixteenBit(const SourceInfo& info) {
    return info.kind == Encoding::SignedEight || info.kind == Encoding::UnsignedEight ||
           info.kind == Encoding::Sixteen;
  }

  Source& file_;
  int channels_;
  int channel_;
  bool sixteenBit_;
  ChannelLevels levels_;
  std::vector<std::int16_t> shorts_;
  std::vector<float> floats_;
};

bool rateInRange(std::int64_t rate) {
  return rate >= ToneromPrepareMinRate && rate <= ToneromPrepareMaxRate;
}

// The highest rate in range at which `frames` at `sourceRate` fit into `capacity` samples.
std::uint32_t rateKeepingAll(std::int64_t frames, std::int64_t sourceRate, std::uint32_t capacity) {
  if (frames <= 0 || sourceRate <= 0) return 0;
  auto rate = static_cast<std::int64_t>(
      std::floor(static_cast<double>(capacity) * static_cast<double>(sourceRate) /
                 static_cast<double>(frames)));
  rate = std::min<std::int64_t>(rate, ToneromPrepareMaxRate);
  // The resampler may round its count up: one sample to spare.
  while (rate >= ToneromPrepareMinRate &&
         static_cast<double>(frames) * static_cast<double>(rate) / static_cast<double>(sourceRate) +
                 1.0 >
             static_cast<double>(capacity)) {
    --rate;
  }
  return rateInRange(rate) ? static_cast<std::uint32_t>(rate) : 0;
}

std::size_t fadeLength(std::uint32_t rate) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate * kFadeSeconds)));
}

// The source's frames, read to its end and then rewound for the decoding proper; -1 when it
// cannot be read twice (a pipe), so that its length cannot be known beforehand.
std::int64_t countFrames(Source& file) {
  if (!file.info().seekable) return -1;
  std::vector<float> chunk(kChunkFrames * static_cast<std::size_t>(file.info().channels));
  std::int64_t frames = 0;
  for (;;) {
    const std::int64_t got = file.readFloats(chunk, static_cast<std::int64_t>(kChunkFrames));
    if (got <= 0) break;
    frames += got;
  }
  if (!file.rewind()) return -1;
  return frames;
}

// 8-bit unsigned mono at its own rate: the bytes as they are, but a fade where they are cut.
int copySamples(Source& file, const ToneromPrepareRequest& request,
                ToneromPrepareOutcome& outcome) {
  std::span<unsigned char> samples(request.samples, request.capacity);
  std::size_t got = 0;
  while (got < samples.size()) {
    const std::int64_t read = file.readRaw(samples.subspan(got));
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  unsigned char beyond = 0;
  const bool cut = got == samples.size() && file.readRaw(std::span(&beyond, 1)) == 1;
  if (file.failed()) return fail(outcome, file.reason());
  if (got == 0) return fail(outcome, "no sound samples");
  if (cut) fadeOut(samples.first(got), fadeLength(outcome.rate));
  outcome.samples = static_cast<std::uint32_t>(got);
  outcome.copied = 1;
  outcome.cut = cut ? 1 : 0;
  if (!cut) outcome.sourceFrames = static_cast<std::int64_t>(got);
  return 0;
}

// Memory for the sound held until its end, the pages the sound is expected to fill made in one
// call where the system can, rather than one fault at a time as the sound fills them. From the
// heap, so that the sanitized build still guards its edges.
class HeldSound {
 public:
  HeldSound(std::size_t count, std::size_t expected)
      : samples_(std::make_unique_for_overwrite<float[]>(count)), count_(count) {
    // Only the pages wholly inside; a system that cannot leaves them to be faulted in.
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size <= 0) return;
    const auto page = static_cast<std::size_t>(size);
    const std::size_t bytes = std::min(count, expected) * sizeof(float);
    const std::size_t skip =
        (page - reinterpret_cast<std::uintptr_t>(samples_.get()) % page) % page;
    if (bytes < skip + page) return;
    (void)::madvise(reinterpret_cast<char*>(samples_.get()) + skip, (bytes - skip) / page * page,
                    MADV_POPULATE_WRITE);
  }

  std::span<float> all() const { return {samples_.get(), count_}; }

 private:
  std::unique_ptr<float[]> samples_;
  std::size_t count_;
};

std::size_t samplesOf(double seconds, std::uint32_t rate) {
  return static_cast<std::size_t>(std::lround(seconds * rate));
}

// Where the decoded sound goes: held until the end, which tells whether it is cut and its peak;
// then the hold's or the RC's make-up, the fade at a cut, the level, the limiter, the gate and
// the dithered reduction.
class Reduction {
 public:
  Reduction(const ToneromPrepareRequest& request, std::size_t fade, std::uint32_t rate,
            std::size_t expected)
      : request_(request),
        out_(request.samples, request.capacity),
        fade_(std::min<std::size_t>(fade, request.capacity)),
        rate_(rate),
        highPass_(rate),
        // One sample more than fits tells that the sound was longer.
        held_(out_.size() + 1, expected) {}

  // Room left before it is known that the sound is cut.
  std::size_t room() const { return held_.all().size() - made_; }
  std::size_t made() const { return made_; }

  void take(std::span<const float> sound) {
    sound = sound.first(std::min(sound.size(), room()));
    std::copy(sound.begin(), sound.end(), space().begin());
    took(sound.size());
  }
  // Where the next samples go, for a resampler that writes them in place; `count` of them
  // written there are then taken.
  std::span<float> space() const { return held_.all().subspan(made_); }
  void took(std::size_t count) {
    highPass_.run(held_.all().subspan(made_, count));
    made_ += count;
  }

  // The rest reduced; the count of samples kept.
  std::size_t finish(ToneromPrepareOutcome& outcome) {
    const std::size_t kept = std::min(made_, out_.size());
    const std::span<float> sound = held_.all().first(kept);
    const bool cut = made_ > out_.size();
    if (request_.rcHz != 0) {
      const RcMakeUp makeUp(request_.rcHz, rate_);
      makeUp.run(sound);
      outcome.rcHz = request_.rcHz;
      outcome.rcFlatHz = static_cast<std::uint32_t>(makeUp.flatTo());
    } else if (request_.holdEq != 0) {
      correctHold(sound);
    }
    if (cut) fadeOut(sound, fade_);
    Level level;
    if (request_.level == ToneromLevelGain) {
      level.gain = static_cast<float>(std::pow(10.0, request_.gainDb / 20.0));
    } else if (request_.level != ToneromLevelKeep) {
      level = levelToFullScale(
          peakOf(sound),
          static_cast<float>(std::pow(10.0, static_cast<double>(ToneromPrepareMaxGainDb) / 20.0)));
    }
    // From here on at the output's level, full scale 1.0.
    for (float& sample : sound) sample *= level.gain;
    if (request_.limitDb != 0.0) limit(sound, outcome);
    std::vector<Piece> pieces;
    if (request_.gateOff == 0) {
      const double threshold =
          request_.gateDb != 0.0 ? request_.gateDb : static_cast<double>(ToneromGateDefaultDb);
      pieces = findSilence(sound, static_cast<float>(std::pow(10.0, threshold / 20.0)),
                           {samplesOf(kGateHoldSeconds, rate_), samplesOf(kGateFadeSeconds, rate_),
                            samplesOf(kGateShortestSeconds, rate_)});
      outcome.gateDb = threshold;
    }
    outcome.gateOff = request_.gateOff != 0 ? 1 : 0;
    for (const Piece& piece : pieces) outcome.silenced += piece.length;
    outcome.pieces = static_cast<std::uint32_t>(pieces.size());
    DitherNoise noise;
    const Overs overs = reduceToBytes(sound, 1.0F, noise, out_.first(kept),
                                      {pieces, samplesOf(kGateFadeSeconds, rate_)});
    // The fade at a cut ends on the listings' fill level, dither or none.
    if (cut && kept != 0) out_[kept - 1] = static_cast<unsigned char>(kSilence);
    outcome.clipped = overs.count;
    outcome.highestOverDb = overs.count != 0 ? 20.0 * std::log10(overs.highest) : 0.0;
    outcome.gain = level.gain;
    outcome.gainDb = 20.0 * std::log10(static_cast<double>(level.gain));
    outcome.gainCapped = level.capped ? 1 : 0;
    outcome.holdEq = request_.holdEq != 0 && request_.rcHz == 0 ? 1 : 0;
    outcome.cut = cut ? 1 : 0;
    return kept;
  }

 private:
  // Driven into the limiter, and the loudness that gives against the same sound without it.
  void limit(std::span<float> sound, ToneromPrepareOutcome& outcome) const {
    const double before = integratedLoudness(sound, rate_);
    limitPeaks(sound, static_cast<float>(std::pow(10.0, request_.limitDb / 20.0)),
               samplesOf(kLookAheadSeconds, rate_), kReleaseSeconds * rate_);
    const double after = integratedLoudness(sound, rate_);
    outcome.limitDb = request_.limitDb;
    outcome.limitLu = before > kSilenceDb && after > kSilenceDb ? after - before : 0.0;
  }

  const ToneromPrepareRequest& request_;
  std::span<unsigned char> out_;
  std::size_t fade_;
  std::uint32_t rate_;
  HighPass highPass_;
  HeldSound held_;
  std::size_t made_ = 0;
};

// The samples a source whose header tells its length makes at the run's rate, with a margin for
// the resampler's rounding; as many as there is room for when it does not tell.
std::size_t expectedSamples(const ToneromPrepareOutcome& outcome) {
  if (outcome.sourceFrames <= 0 || outcome.sourceRate == 0) {
    return std::numeric_limits<std::size_t>::max();
  }
  const double made = static_cast<double>(outcome.sourceFrames) * outcome.rate / outcome.sourceRate;
  return static_cast<std::size_t>(std::min(made, 1e12)) + 1024;
}

int reduceSamples(Source& file, const ToneromPrepareRequest& request,
                  ToneromPrepareOutcome& outcome) {
  Reduction reduction(request, fadeLength(outcome.rate), outcome.rate, expectedSamples(outcome));
  std::vector<float> chunk(kChunkFrames);
  MonoReader reader(file, static_cast<int>(request.channel) - 1);
  StartOffset offset(outcome.sourceRate);
  const bool resampling = outcome.rate != outcome.sourceRate;
  Resampler resampler(resampling ? outcome.sourceRate : 1, resampling ? outcome.rate : 1);
  if (resampling && resampler.error() != nullptr) return fail(outcome, resampler.error());

  std::int64_t framesRead = 0;
  bool ended = false;
  while (reduction.room() > 0) {
    const std::size_t frames = reader.next(chunk);
    if (frames == 0) {
      ended = true;
      break;
    }
    framesRead += static_cast<std::int64_t>(frames);
    offset.run(std::span(chunk).first(frames));
    if (!resampling) {
      reduction.take(std::span(chunk).first(frames));
      continue;
    }
    // All of the chunk, resampled straight into the sound held, in as many calls as the room
    // for what comes out takes.
    std::span<const float> in = std::span(chunk).first(frames);
    while (!in.empty() && reduction.room() > 0) {
      std::size_t used = 0;
      const std::size_t got = resampler.process(in, reduction.space(), used);
      if (resampler.error() != nullptr) return fail(outcome, resampler.error());
      reduction.took(got);
      in = in.subspan(used);
      if (used == 0 && got == 0) break;
    }
  }
  if (file.failed()) return fail(outcome, file.reason());
  // What the resampler still holds once the input has ended.
  while (ended && resampling && reduction.room() > 0) {
    std::size_t used = 0;
    const std::size_t flushed = resampler.process({}, reduction.space(), used);
    if (resampler.error() != nullptr) return fail(outcome, resampler.error());
    if (flushed == 0) break;
    reduction.took(flushed);
  }
  if (framesRead == 0 || reduction.made() == 0) return fail(outcome, "no sound samples");

  outcome.samples = static_cast<std::uint32_t>(reduction.finish(outcome));
  const ChannelLevels& levels = reader.levels();
  outcome.channel = request.channel;
  if (outcome.channels > 1) {
    outcome.mixDb = request.channel == 0 ? levels.mixDb() : levels.channelDb(request.channel - 1);
    outcome.channelsDb = levels.channelsDb();
    outcome.unrelatedDb = levels.unrelatedDb();
    outcome.cancels = request.channel == 0 && levels.cancel() ? 1 : 0;
    outcome.loudest = static_cast<std::uint32_t>(levels.loudest() + 1);
    outcome.loudestDb = levels.channelDb(levels.loudest());
  }
  outcome.sourceFrames = outcome.cut != 0 ? std::max(outcome.sourceFrames, framesRead) : framesRead;
  return 0;
}

// Bytes a sample takes where the encoding tells; 1 for those that pack less.
std::int64_t sampleBytes(Encoding encoding) {
  switch (encoding) {
    case Encoding::Sixteen:
      return 2;
    case Encoding::TwentyFour:
      return 3;
    case Encoding::ThirtyTwo:
    case Encoding::Float:
      return 4;
    case Encoding::Double:
      return 8;
    default:
      return 1;
  }
}

// A length as a streamed header gives it while its writer cannot yet know one: data sizes near
// the 32-bit limit of the fields (0xFFFFFFFF, 0x7FFFF000, 0x7F000000 as writers have them).
bool placeholderLength(const SourceInfo& info) {
  constexpr std::int64_t kPlaceholderBytes = 0x7F000000;
  const std::int64_t frameBytes = sampleBytes(info.kind) * std::max(info.channels, 1);
  return info.frames >= kPlaceholderBytes / frameBytes;
}

}  // namespace

std::string_view requestRefused(const ToneromPrepareRequest& request) {
  if (request.samples == nullptr || request.capacity == 0) return "nothing to prepare";
  if (request.rate != 0 && request.rate != ToneromPrepareFillRate && !rateInRange(request.rate)) {
    return "the rate lies outside 1000 to 96000 Hz";
  }
  // Written so that a NaN fails too.
  constexpr auto kMinGain = static_cast<double>(ToneromPrepareMinGainDb);
  constexpr auto kMaxGain = static_cast<double>(ToneromPrepareMaxGainDb);
  if (request.level == ToneromLevelGain &&
      !(request.gainDb >= kMinGain && request.gainDb <= kMaxGain)) {
    return "the gain lies outside -60 to +40 dB";
  }
  constexpr auto kGateLowest = static_cast<double>(ToneromGateMinDb);
  constexpr auto kGateHighest = static_cast<double>(ToneromGateMaxDb);
  if (request.gateOff == 0 && request.gateDb != 0.0 &&
      !(request.gateDb >= kGateLowest && request.gateDb <= kGateHighest)) {
    return "the gate's threshold lies outside -90 to -40 dBFS";
  }
  if (request.rcHz != 0 && (request.rcHz < ToneromRcMinHz || request.rcHz > ToneromRcMaxHz)) {
    return "the RC's corner lies outside 300 to 43200 Hz";
  }
  constexpr auto kLimitLeast = static_cast<double>(ToneromLimitMinDb);
  constexpr auto kLimitMost = static_cast<double>(ToneromLimitMaxDb);
  if (request.limitDb != 0.0) {
    if (!(request.limitDb >= kLimitLeast && request.limitDb <= kLimitMost)) {
      return "the limiter's drive lies outside 1 to 12 dB";
    }
    if (request.level != ToneromLevelFullScale)
      return "the limiter goes only with the level at full scale";
  }
  return {};
}

// One word on the tool's notice, where there is one.
bool tell(int notice, unsigned char word) {
  return notice >= 0 && ::write(notice, &word, 1) == 1;
}

int prepareSound(Source& file, const ToneromPrepareRequest& request,
                 ToneromPrepareOutcome& outcome) {
  const bool fill = request.rate == ToneromPrepareFillRate;
  const SourceInfo& info = file.info();
  if (!file.openFailure().empty()) return fail(outcome, file.openFailure());
  setText(outcome.container, info.container);
  setText(outcome.encoding, info.encoding);
  if (info.channels <= 0 || info.rate <= 0) return fail(outcome, "no sound samples");
  // A length the library does not know (an Ogg or MPEG stream) is told as none, and so is the
  // placeholder of a streamed header; an MPEG file's length is only an estimate.
  const bool stream = !info.seekable;
  const bool lengthKnown = info.frames > 0 &&
                           info.frames < std::numeric_limits<std::int64_t>::max() &&
                           !(stream && placeholderLength(info));
  const bool lengthExact = lengthKnown && !info.lengthEstimated;
  const bool eightBitMono = info.kind == Encoding::UnsignedEight && info.channels == 1;
  // What the header claims, held to the bounds before a byte of the data is decoded; the tool
  // sets the decoder's wall clock from the figure, once it has the word.
  const SourceClaim claim{info.channels, info.rate, lengthKnown ? info.frames : -1};
  const std::uint32_t boundRate = fill                ? 0
                                  : request.rate != 0 ? request.rate
                                  : eightBitMono && rateInRange(info.rate)
                                      ? static_cast<std::uint32_t>(info.rate)
                                      : static_cast<std::uint32_t>(ToneromPrepareDefaultRate);
  const std::uint64_t samples = inputSamplesFor(claim, boundRate, request.capacity);
  if (const std::string refused = boundsRefusal(claim, samples); !refused.empty()) {
    return fail(outcome, refused);
  }
  outcome.inputSamples = samples;
  // A word the tool does not get leaves it the wall clock of a header not yet read.
  (void)tell(request.notice, ToneromPrepareHeaderRead);
  outcome.channels = static_cast<std::uint32_t>(info.channels);
  outcome.sourceRate = static_cast<std::uint32_t>(info.rate);
  // A stream's header is checked against its end, never taken for its length.
  const bool lengthTrusted = lengthKnown && !stream;
  outcome.sourceFrames = lengthTrusted ? info.frames : -1;
  outcome.gain = 1.0;
  if (request.channel > outcome.channels) {
    return fail(outcome, "--channel " + std::to_string(request.channel) + ": the source has " +
                             std::to_string(outcome.channels) +
                             (outcome.channels == 1 ? " channel" : " channels"));
  }

  if (fill) {
    const std::int64_t frames = countFrames(file);
    if (file.failed()) return fail(outcome, file.reason());
    if (frames < 0) {
      return fail(outcome, "it cannot be read twice, so --rate fill cannot know its length");
    }
    if (frames == 0) return fail(outcome, "no sound samples");
    const std::uint32_t fits = rateKeepingAll(frames, info.rate, request.capacity);
    outcome.rate = fits != 0 ? fits : static_cast<std::uint32_t>(ToneromPrepareMinRate);
  } else {
    // Nothing read since could change it: the rate the bounds were held to.
    outcome.rate = boundRate;
  }
  // In whole numbers, so that the corner at the bound itself passes.
  if (request.rcHz != 0 && std::uint64_t{request.rcHz} * 100 > std::uint64_t{outcome.rate} * 45) {
    char shared[32];
    (void)std::snprintf(shared, sizeof shared, "%.10g", kRcShareOfRate * outcome.rate);
    return fail(outcome, "--rc " + std::to_string(request.rcHz) + " lies above 0.45 x " +
                             std::to_string(outcome.rate) + " Hz (" + shared +
                             " Hz); nothing was changed");
  }
  // A copy stays a copy unless the level, a make-up or the limiter is asked for by name; the
  // gate alone leaves it one.
  const bool processingAsked = request.normalize != 0 || request.level == ToneromLevelGain ||
                               request.holdEq != 0 || request.rcHz != 0 || request.limitDb != 0.0;
  const int status = eightBitMono && outcome.rate == outcome.sourceRate && !processingAsked
                         ? copySamples(file, request, outcome)
                         : reduceSamples(file, request, outcome);
  if (status != 0) return status;
  if (outcome.cut != 0 && !lengthTrusted) {
    outcome.lengthAtLeast = 1;
    // Copied, a sample is a frame.
    if (outcome.sourceFrames < 0) outcome.sourceFrames = outcome.samples;
  }
  if (outcome.cut == 0 && lengthExact && outcome.sourceFrames < info.frames) {
    outcome.announcedFrames = info.frames;
  }
  // Known when nothing was cut (the frames decoded), or when the cut source's length is.
  if ((outcome.cut == 0 || outcome.lengthAtLeast == 0) && outcome.sourceFrames > 0) {
    outcome.fullRate = rateKeepingAll(outcome.sourceFrames, info.rate, request.capacity);
  }
  return 0;
}

int fail(ToneromPrepareOutcome& outcome, std::string_view reason) {
  setText(outcome.error, reason);
  return 1;
}

}  // namespace tonerom::prepare
