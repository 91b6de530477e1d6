// Input: the bytes of a sound file. They go through the sound module's decoding, mixing,
// resampling and reduction from memory, as the child runs them on a file, at the default rate
// and, by the input's last bit, at another with normalize; whatever comes back must pass the
// checks the tool makes of a module's outcome.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/module_outcome.h"
#include "prepare/decoding.h"

namespace {

// A run's samples after the header, as the tool asks for them.
constexpr std::uint32_t kCapacity = 131028;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<unsigned char> samples(kCapacity);
  const bool other = size > 0 && (data[size - 1] & 1U) != 0;
  const ToneromPrepareRequest request{
      sizeof request, -1, 0, other ? 22050U : 0U, other ? 1 : 0, samples.data(), kCapacity};
  ToneromPrepareOutcome outcome{};
  outcome.size = sizeof outcome;
  const int status = tonerom::prepare::prepareFromMemory(std::span(data, size), request, outcome);
  if (status == 0) {
    check(tonerom::outcomeMismatch(outcome, kCapacity).empty());
  } else {
    check(status == 1 && tonerom::failureExplained(outcome));
  }
  return 0;
}
