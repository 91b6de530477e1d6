#include "runtime/working_storage.h"

#include <cstdlib>
#include <new>

namespace tonerom {
namespace {

// Enough for the exception and what throwing it needs; the emergency pool of the C++ runtime
// may itself have found no memory at the start of the process.
constexpr std::size_t kReserveBytes = 32 * 1024;

void* reserve = nullptr;

// Without the reserve given back, throwing could find no memory for the exception either.
void onNoMemory() {
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

bool setUpWorkingStorage() {
  if (reserve == nullptr) reserve = std::malloc(kReserveBytes);
  if (reserve == nullptr) return false;
  std::set_new_handler(onNoMemory);
  return true;
}

}  // namespace tonerom
