// Asking the operator for one number.
#pragma once

#include <string_view>

#include "runtime/call_site.h"

namespace tonerom {

inline constexpr std::string_view kLowPrompt = "low = ";
inline constexpr std::string_view kHighPrompt = "high = ";

// Shows the prompt, lets the operator edit one answer line and returns its value, asking again
// until the answer is one number. A break, or the end of a redirected input, ends the run.
float askNumber(std::string_view prompt, CallSite caller = CallSite::here());

}  // namespace tonerom
