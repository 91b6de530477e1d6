// The exit statuses of the tool: a script can tell the endings apart.
#pragma once

namespace tonerom {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;  // a failure report, or an option that failed
inline constexpr int kExitUsage = 2;    // a command line that is not understood
inline constexpr int kExitBreak = 130;  // Ctrl+C at a prompt

}  // namespace tonerom
