// Whether the tests run under AddressSanitizer, and the sanitizers' options for the tool a test
// starts.
#pragma once

#include <cstdlib>
#include <string>

namespace tonerom::testing {

// Whether they run under AddressSanitizer: its runtime reserves terabytes of address space at
// start, so a test that limits the address space cannot start the tool under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// "VARIABLE=" with the options (":a=1:b=2") after those the test run was given; a build without
// sanitizers ignores them.
inline std::string sanitizerSetting(const char* variable, const std::string& extra) {
  const char* found = std::getenv(variable);
  return std::string(variable) + "=" + (found != nullptr ? found : "") + extra;
}

// For a tool with a shim preloaded: the sanitizer's runtime wants to be the first library; the
// shim, not sanitized, is.
inline std::string asanOptionsWithShimFirst() {
  return sanitizerSetting("ASAN_OPTIONS", ":verify_asan_link_order=0");
}

}  // namespace tonerom::testing
