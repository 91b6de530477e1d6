// The command line. A plain run needs none; the options answer a new user's first questions,
// prepare the input from a sound file and add images to the listings. Anything else is refused
// rather than silently ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tonerom {

struct CommandLine {
  enum class Command { Run, Help, Version, Info, Prepare, Refused };
  Command command = Command::Run;

  // With a run: the images written beside each listing.
  bool binImages = false;
  bool hexImages = false;
  // With --bin or --hex: the EPROM's size in bytes; 0 when not given (8 KiB, a block each).
  std::uint32_t chipBytes = 0;
  // With a run: blck_preview.wav, the images' bytes as a sound.
  bool preview = false;

  // With a run: answers given in place of those typed at "low = " and "high = ", as given and
  // as the prompt would read them.
  struct GivenAnswer {
    std::string text;
    float value = 0;
  };
  std::optional<GivenAnswer> low;
  std::optional<GivenAnswer> high;

  // With --prepare.
  std::string source;
  // With one of --bin, --hex, --preview, --low and --high too: the run follows the preparation,
  // in the same process and under the same lock.
  bool runAfterPreparing = false;
  std::uint32_t rate = 0;  // 0: the default
  bool fillRate = false;   // --rate fill: the rate at which the whole sound just fits
  bool normalize = false;
  bool force = false;
  // The sound road: the level kept, or a gain of its own; one channel (1-based, 0: the mix);
  // the correction for a DAC that holds each sample.
  bool keepLevel = false;
  bool gainSet = false;
  double gainDb = 0.0;
  std::uint32_t channel = 0;
  bool holdEq = false;

  // With Refused: the whole text for standard error, the argument at fault named.
  std::string refusal;
};

// GNU habits: long options may be abbreviated to a unique prefix, "--" ends the options, and
// --help and --version answer at once whatever follows them.
CommandLine parseCommandLine(int argc, const char* const* argv);

std::string helpText();
std::string versionText();

}  // namespace tonerom
