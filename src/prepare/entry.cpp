// The module's one exported symbol: the child that calls it is shut in first, then decodes.
// Built twice: with the sound file library, and, as the plain-WAV module, with the module's own
// reader alone.
#include <exception>
#include <new>
#include <type_traits>

#include "prepare/decoding.h"
#include "prepare/prepare_abi.h"
#include "prepare/sandbox.h"

extern "C" __attribute__((visibility("default"))) int toneromPrepareV2(
    const ToneromPrepareRequest* request, ToneromPrepareOutcome* outcome) {
  static_assert(std::is_same_v<decltype(&toneromPrepareV2), ToneromPrepareFn>);
  if (request == nullptr || outcome == nullptr || outcome->size != sizeof *outcome) return 1;
  const std::uint32_t size = outcome->size;
  *outcome = ToneromPrepareOutcome{};
  outcome->size = size;
  if (request->size != sizeof *request) {
    return tonerom::prepare::fail(*outcome, "the tool and its sound library differ in version");
  }
  if (const char* refused =
          tonerom::prepare::enterSandbox(request->source, request->notice, request->parent)) {
    return tonerom::prepare::fail(*outcome, refused);
  }
  try {
    return tonerom::prepare::prepareFrom(
        [&] {
#if defined(TONEROM_PLAIN_WAVE)
          return tonerom::prepare::openPlainWave(request->source);
#else
          return tonerom::prepare::openLibrarySource(request->source);
#endif
        },
        *request, *outcome);
  } catch (const std::bad_alloc&) {
    return tonerom::prepare::fail(*outcome, "the sound needs more memory than the decoder may use");
  } catch (const std::exception& failure) {
    return tonerom::prepare::fail(*outcome, failure.what());
  }
}
