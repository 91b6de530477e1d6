// Where a failing operation was called from, shown in the fatal error report as "XXXX:XXXX".
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace tonerom {

struct CallSite {
  std::uint16_t segment = 0;  // the same for every call site of the program
  std::uint16_t offset = 0;   // one value per call site, the same in every run

  // Operations take `CallSite caller = CallSite::here()` so that the site is the caller's.
  static CallSite here(std::source_location location = std::source_location::current());
  std::string text() const;  // "XXXX:XXXX"
};

}  // namespace tonerom
