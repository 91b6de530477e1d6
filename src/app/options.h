// The command line. A plain run needs none; the options answer a new user's first questions,
// prepare the input from a sound file and add images to the listings. Anything else is refused
// rather than silently ignored.
#pragma once

#include <optional>
#include <string>

#include "conversion/images.h"
#include "preparation/settings.h"

namespace tonerom {

// What the command line asks of a run.
struct RunSettings {
  // The chips the run converts for, from --chip and --chips: its listings and its images. Not
  // given: sixteen of 8 KiB, 131072 bytes.
  ChipSet set;
  // The images written beside each listing.
  ImageKinds images;
  // Answers given in place of those typed at "low = " and "high = ", as given and as the
  // prompt would read them: shown as their piped line would be, and the prompt is not asked.
  struct Answer {
    std::string text;
    float value = 0;
  };
  std::optional<Answer> low;
  std::optional<Answer> high;
};

struct CommandLine {
  enum class Command { Run, Help, Version, Info, Prepare, Refused };
  Command command = Command::Run;

  RunSettings run;
  PrepareSettings prepare;
  // With Prepare and one of the run's options too (--bin, --hex, --preview, --low, --high):
  // the run follows the preparation, in the same process and under the same lock. --chip and
  // --chips go with every command, and alone they do not make a run follow.
  bool runAfterPreparing = false;

  // With Refused: the whole text for standard error, the argument at fault named.
  std::string refusal;
};

// GNU habits: long options may be abbreviated to a unique prefix, "--" ends the options, and
// --help and --version answer at once whatever follows them.
CommandLine parseCommandLine(int argc, const char* const* argv);

std::string helpText();
std::string versionText();

}  // namespace tonerom
