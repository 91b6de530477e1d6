// The command line. A run needs none; the options answer a new user's first questions, and
// anything else is refused rather than silently ignored.
#pragma once

#include <string>
#include <string_view>

namespace tonerom {

struct CommandLine {
  enum class Command { Run, Help, Version, Info, Refused };
  Command command = Command::Run;
  std::string refused;  // the argument that was not understood
};

CommandLine parseCommandLine(int argc, const char* const* argv);

std::string helpText();
std::string versionText();
std::string refusalText(std::string_view argument);

}  // namespace tonerom
