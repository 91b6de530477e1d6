// Input: the bytes of a sound file. They go through the sound module's decoding, mixing,
// resampling and reduction from memory, as the child runs them on a file, at the default rate
// and with the other settings as the input's last byte chooses; whatever comes back must pass
// the checks the tool makes of a module's outcome. The module's own plain WAV reader takes the
// same bytes: its outcome passes the same checks, and for a file the tool would hand it, it is
// the library's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "info/plain_wave.h"
#include "preparation/outcome_check.h"
#include "preparation/summary.h"
#include "prepare/decoding.h"

namespace {

// A run's samples after the header, as the tool asks for them.
constexpr std::uint32_t kCapacity = tonerom::kPreparedCapacity;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void checkOutcome(int status, const ToneromPrepareOutcome& outcome) {
  if (status == 0) {
    check(tonerom::outcomeMismatch(outcome, kCapacity).empty());
  } else {
    check(status == 1 && tonerom::failureExplained(outcome));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<unsigned char> samples(kCapacity);
  static std::vector<unsigned char> ownSamples(kCapacity);
  const std::span<const unsigned char> bytes(data, size);
  // The settings from the last byte's bits, so that every road is taken.
  const unsigned settings = size > 0 ? data[size - 1] : 0U;
  ToneromPrepareRequest request{};
  request.size = sizeof request;
  request.source = -1;
  request.notice = -1;
  request.rate = (settings & 1U) != 0 ? 22050U : 0U;
  request.normalize = (settings & 2U) != 0 ? 1 : 0;
  request.samples = samples.data();
  request.capacity = kCapacity;
  request.level = static_cast<std::int32_t>((settings >> 2U) % 3U);
  request.gainDb = -6.0;
  request.channel = (settings >> 4U) & 1U;
  request.holdEq = (settings & 32U) != 0 ? 1 : 0;
  request.gateOff = (settings & 64U) != 0 ? 1 : 0;
  // The RC's make-up, and the limiter where the level goes to full scale.
  request.rcHz = (settings & 128U) != 0 ? 3000U : 0U;
  request.limitDb = (settings & 128U) != 0 && request.level == ToneromLevelFullScale ? 6.0 : 0.0;
  ToneromPrepareOutcome outcome{};
  outcome.size = sizeof outcome;
  const int status = tonerom::prepare::prepareFrom(
      [&] { return tonerom::prepare::openLibrarySource(bytes); }, request, outcome);
  checkOutcome(status, outcome);

  ToneromPrepareRequest ownRequest = request;
  ownRequest.samples = ownSamples.data();
  ToneromPrepareOutcome own{};
  own.size = sizeof own;
  const int ownStatus = tonerom::prepare::prepareFrom(
      [&] { return tonerom::prepare::openPlainWave(bytes); }, ownRequest, own);
  checkOutcome(ownStatus, own);
  tonerom::SpanByteSource header(bytes);
  if (tonerom::isPlainWave(tonerom::readWaveHeader(header))) {
    check(ownStatus == status);
    if (status == 0) {
      check(own.samples == outcome.samples && own.sourceFrames == outcome.sourceFrames &&
            own.rate == outcome.rate && own.channels == outcome.channels);
      check(std::equal(samples.begin(), samples.begin() + outcome.samples, ownSamples.begin()));
    }
  }
  return 0;
}
