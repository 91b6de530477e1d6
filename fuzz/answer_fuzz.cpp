// Differential fuzzing: convertAnswer against the slow reference in tests/answer_reference.h.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "answer_reference.h"
#include "console/answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 255) return -1;  // the editor never hands over more; keep it out of the corpus
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const tonerom::ConvertedAnswer fast = tonerom::convertAnswer(answer);
  const tonerom::ConvertedAnswer slow = tonerom::reference::convertAnswerSlowly(answer);
  if (fast.outcome != slow.outcome) __builtin_trap();
  if (fast.outcome == tonerom::AnswerOutcome::Accepted &&
      std::bit_cast<std::uint32_t>(fast.value) != std::bit_cast<std::uint32_t>(slow.value)) {
    __builtin_trap();
  }
  return 0;
}
