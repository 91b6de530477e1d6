#include "app/options.h"

namespace tonerom {

namespace {

CommandLine::Command commandOf(std::string_view argument) {
  if (argument == "--help" || argument == "-h") return CommandLine::Command::Help;
  if (argument == "--version") return CommandLine::Command::Version;
  if (argument == "--info") return CommandLine::Command::Info;
  return CommandLine::Command::Refused;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) return {};
  const CommandLine::Command first = commandOf(argv[1]);
  // One option at most: name the first argument that does not fit.
  if (first == CommandLine::Command::Refused) return {first, argv[1]};
  if (argc > 2) return {CommandLine::Command::Refused, argv[2]};
  return {first, {}};
}

std::string helpText() {
  return R"(Usage: tonerom
       tonerom --info | --help | --version

Turns the bytes of "working.wav" in the current directory into sixteen assembler
data listings, blck_0.asm to blck_F.asm, of 8192 bytes each, placed at address
zero. The file is read as plain bytes, positions 1 to 131072; positions past its
end read as 0, and a missing file is created empty.

The tool asks two numbers at the prompts "low = " and "high = "; every byte whose
position lies outside low <= position <= high is written as 128. Answers come
from the keyboard, with a line editor, or piped in one per line.
An answer holds at most 255 characters. Characters that arrive together (typed
ahead, or piped) are taken in groups of up to 16, and a group that would make
the answer longer is refused whole, with one bell.

One run works in a directory at a time, and it needs six file descriptors: the
three standard ones, the lock on the directory, the input and one listing.

Options:
  --info     look at working.wav (read-only) and tell its format, where its
             sound data lies, the answers that keep exactly that data, and the
             loudness along each block
  --help     show this text
  --version  show the version

Exit status: 0 after a normal run, 1 after a failure report, 2 for a bad command
line, 130 after Ctrl+C at a prompt.

See man tonerom for the answers the prompts take and the editing keys.
)";
}

std::string versionText() {
  return std::string("tonerom ") + TONEROM_VERSION + "\n";
}

std::string refusalText(std::string_view argument) {
  std::string text = "tonerom: unexpected argument '";
  text += argument;
  text +=
      "'\n"
      "tonerom takes no arguments: it reads \"working.wav\" in the current directory.\n"
      "Try 'tonerom --help' for the options.\n";
  return text;
}

}  // namespace tonerom
