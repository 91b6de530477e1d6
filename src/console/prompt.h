// Asking the operator for one number.
#pragma once

#include <string>
#include <string_view>

#include "console/console_input.h"
#include "console/editing_screen.h"
#include "runtime/call_sites.h"
#include "runtime/session.h"
#include "runtime/status.h"

namespace tonerom {

inline constexpr std::string_view kLowPrompt = "low = ";
inline constexpr std::string_view kHighPrompt = "high = ";

// Where the answers come from and where their editing shows; keys left over after one answer
// stay for the next.
struct Console {
  explicit Console(Session& started);

  Session& session;
  ConsoleInput input;
  EditingScreen screen;
};

// An answer taken: its value, and its text as the operator gave it, for the words on it.
struct NumberAnswer {
  float value = 0;
  std::string text;
};

// Shows the prompt, lets the operator edit one answer line and returns it, asking again until
// the answer is one number. A break at the keyboard, the end of a redirected input and a
// failing console device stop the run instead.
// Every failure is numbered for `caller`, the place the prompt was asked from.
StatusOr<NumberAnswer> askNumber(Console& console, std::string_view prompt, Site caller);

}  // namespace tonerom
