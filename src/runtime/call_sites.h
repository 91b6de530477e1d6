// Where a failing operation was called from, shown in the fatal error report as "XXXX:XXXX".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#if !defined(__clang__)
#include <source_location>
#endif

namespace tonerom {

struct CallSite {
  std::uint16_t segment = 0;  // the same for every call site of the program
  std::uint16_t offset = 0;   // one value per call site, the same in every run

  // A site is a line of a source file: one failing call per line.
  static CallSite at(std::string_view file, std::uint32_t line);

  // Operations take `CallSite caller = CallSite::here()` so that the site is the caller's.
  // clang 14 cannot compile this libstdc++'s <source_location>; its builtins name the same line.
#if defined(__clang__)
  static CallSite here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return at(file, line);
  }
#else
  static CallSite here(std::source_location location = std::source_location::current()) {
    return at(location.file_name(), location.line());
  }
#endif

  std::string text() const;  // "XXXX:XXXX"
};

}  // namespace tonerom
