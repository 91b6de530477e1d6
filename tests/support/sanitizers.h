// Whether the tests run under AddressSanitizer: its runtime reserves terabytes of address space
// at start, so a test that limits the address space cannot start the tool under it.
#pragma once

namespace tonerom::testing {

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

}  // namespace tonerom::testing
