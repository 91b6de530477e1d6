/*
 * Turns the arguments into a CommandLine, or into one that carries a refusal ready to print. A
 * getopt_long scan fills the fields option by option, with small parsers judging the values, and
 * notes the first option that belongs to a run and the first that belongs to preparing.
 * Combinations are judged only after the scan, since options may come in any order. Help, version
 * and the first faulty option end the scan at once. The scan works through getopt's global
 * variables, so two parses must not run at the same time.
 */
#include "app/options.h"

#include <getopt.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "app/suggestion.h"
#include "console/given_answer.h"
#include "conversion/chip.h"
#include "prepare/prepare_abi.h"
#include "runtime/shown_name.h"

namespace tonerom {

namespace {

// Values of the long options that have no short form.
enum LongOnly : int {
  // Starting above the range of a character keeps these values apart from the short options'
  // letters and from the ':' and '?' that getopt_long returns. The default case of
  // parseCommandLine also relies on it to tell from optopt whether a long option failed.
  BinOption = 256,
  HexOption,
  InfoOption,
  PrepareOption,
  RateOption,
  NormalizeOption,
  ForceOption,
  KeepLevelOption,
  GainOption,
  ChannelOption,
  HoldEqOption,
  LowOption,
  HighOption,
  ChipOption,
  PreviewOption
};

// NOLINTNEXTLINE(cert-err58-cpp): plain data, nothing to throw.
const option kOptions[] = {
    {"bin", no_argument, nullptr, BinOption},
    {"chip", required_argument, nullptr, ChipOption},
    {"channel", required_argument, nullptr, ChannelOption},
    {"force", no_argument, nullptr, ForceOption},
    {"gain", required_argument, nullptr, GainOption},
    {"help", no_argument, nullptr, 'h'},
    {"hex", no_argument, nullptr, HexOption},
    {"high", required_argument, nullptr, HighOption},
    {"hold-eq", no_argument, nullptr, HoldEqOption},
    {"info", no_argument, nullptr, InfoOption},
    {"keep-level", no_argument, nullptr, KeepLevelOption},
    {"normalize", no_argument, nullptr, NormalizeOption},
    {"low", required_argument, nullptr, LowOption},
    {"prepare", required_argument, nullptr, PrepareOption},
    {"preview", no_argument, nullptr, PreviewOption},
    {"rate", required_argument, nullptr, RateOption},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

constexpr std::string_view kTryHelp = "Try 'tonerom --help' for more information.\n";

CommandLine refused(std::string text) {
  // Starts from a fresh line, so options already taken in do not travel along with a refusal.
  CommandLine line;
  line.command = CommandLine::Command::Refused;
  line.refusal = std::move(text);
  return line;
}

// A fault in how an option was written: its line, and where to read how.
CommandLine misused(std::string_view what) {
  return refused("tonerom: " + std::string(what) + "\n" + std::string(kTryHelp));
}

// Options that are each right but do not go together: one line naming them.
CommandLine conflict(std::string_view what) {
  return refused("tonerom: " + std::string(what) + "\n");
}

// An argument as a refusal echoes it: between quotes, or quoted for the shell when it holds
// what could drive the terminal.
std::string quoted(std::string_view text) {
  if (nameNeedsQuoting(text)) return shownName(text);
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  out += text;
  out += '\'';
  return out;
}

// What was wrong with a long option that getopt_long refused: unknown, ambiguous, or given an
// argument it does not take.
CommandLine refusedLongOption(std::string_view argument) {
  // Cuts the leading "--" and whatever follows '=': "--bin=3" becomes "bin". The argument must
  // have at least two characters, as substr throws when asked to start past the end.
  std::string_view name = argument.substr(2);
  name = name.substr(0, name.find('='));
  std::vector<std::string_view> candidates;
  for (const option* known = kOptions; known->name != nullptr; ++known) {
    const std::string_view full = known->name;
    // An exact name settles the matter, whatever longer names share its start.
    if (full == name) {
      candidates = {full};
      break;
    }
    if (full.starts_with(name)) candidates.push_back(full);
  }
  if (candidates.empty()) {
    // The names to compare with come from kOptions itself, so a new option is suggested without a
    // change here.
    std::vector<std::string_view> known;
    for (const option* each = kOptions; each->name != nullptr; ++each)
      known.emplace_back(each->name);
    std::string text = "unknown option " + quoted(argument);
    const std::vector<std::string_view> meant = likelyMeant(name, known);
    for (std::size_t i = 0; i < meant.size(); ++i) {
      // Two suggestions read "; did you mean '--low' or '--hold-eq'?"; the question mark is added
      // only when there was at least one.
      text += i == 0 ? "; did you mean " : " or ";
      text += "'--" + std::string(meant[i]) + "'";
    }
    if (!meant.empty()) text += "?";
    return misused(text);
  }
  if (candidates.size() > 1) {
    std::string names;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      // The last name is joined by "or", the earlier ones by commas: "--h" fits four options and
      // gives "--help, --hex, --high or --hold-eq".
      if (i > 0) names += i + 1 == candidates.size() ? " or " : ", ";
      names += "--" + std::string(candidates[i]);
    }
    return misused("option " + quoted(argument) + " is ambiguous: it could be " + names);
  }
  // With a single candidate the name itself was good, so the fault is the argument given to it:
  // "--forc=1" is answered with the full name '--force'.
  return misused("option '--" + std::string(candidates.front()) + "' takes no argument");
}

// 1000 to 96000 whole samples per second; 0 for anything else.
std::uint32_t rateOf(std::string_view text) {
  std::uint32_t rate = 0;
  // from_chars takes neither blanks nor a plus sign, so " 8000" and "+8000" fail at once. "8000Hz"
  // stops short of the text's end, and a number too large for 32 bits sets the error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  if (error != std::errc{} || end != text.data() + text.size()) return 0;
  // 0 can mark a bad text because it lies outside the range; the caller must still tell it from
  // the 0 that goes with "fill".
  return rate >= 1000 && rate <= 96000 ? rate : 0;
}

// -60 to +40 dB, decimals allowed, a sign allowed; nullopt for anything else.
std::optional<double> gainOf(std::string_view text) {
  // from_chars does not accept a plus sign, so it is taken off here. A second sign must then be
  // refused, or "+-6" would be read as -6.
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && (text.front() == '+' || text.front() == '-'))) return std::nullopt;
  double gain = 0;
  // The fixed format leaves an exponent unread, so "1e1" stops at the 'e' and fails the test of
  // the end. "inf" and "nan" do parse, and it is the range test below that turns them away.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), gain, std::chars_format::fixed);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // Written so that a NaN fails too.
  constexpr auto kLowest = static_cast<double>(ToneromPrepareMinGainDb);
  constexpr auto kHighest = static_cast<double>(ToneromPrepareMaxGainDb);
  if (!(gain >= kLowest && gain <= kHighest)) return std::nullopt;
  return gain;
}

// A channel from 1, or 0 for "mix"; nullopt for anything else.
std::optional<std::uint32_t> channelOf(std::string_view text) {
  // The number 0 is refused further down, so a result of 0 comes only from "mix". Callers must
  // test whether there is a value, not whether it is nonzero.
  if (text == "mix") return 0;
  std::uint32_t channel = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), channel);
  if (error != std::errc{} || end != text.data() + text.size() || channel == 0) {
    return std::nullopt;
  }
  // No upper limit is applied, since the command line does not tell how many channels the source
  // has.
  return channel;
}

// What the option needing an argument that was not given takes.
std::string_view missingArgument(int option) {
  // The default stands for --prepare, the one option with a required argument that has no case of
  // its own. A new option of that sort needs a case, or its message would speak of --prepare.
  switch (option) {
    case RateOption:
      return "option '--rate' needs a number of samples per second";
    case GainOption:
      return "option '--gain' needs a number of dB";
    case ChannelOption:
      return "option '--channel' needs a channel's number or 'mix'";
    case ChipOption:
      return "option '--chip' needs the size of the EPROMs";
    case LowOption:
      return "option '--low' needs the answer to give its prompt";
    case HighOption:
      return "option '--high' needs the answer to give its prompt";
    default:
      return "option '--prepare' needs the sound file to prepare";
  }
}

// --low and --high: the text as a piped answer line, or the refusal the prompt would give it.
std::optional<CommandLine> takeAnswer(std::string_view option, const char* text,
                                      std::optional<CommandLine::GivenAnswer>& answer) {
  // A returned value means failure here: nullopt says that the answer was accepted and stored,
  // replacing one from an earlier use of the same option.
  const GivenAnswer given = checkGivenAnswer(text);
  if (!given.accepted)
    return misused(std::string(option) + " " + quoted(text) + ": " + std::string(given.refusal));
  answer = CommandLine::GivenAnswer{text, given.value};
  return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  // getopt_long moves the arguments that are no options behind the others, as GNU tools do; it
  // reorders the pointers, never the strings, so a copy of the pointers is enough.
  std::vector<char*> arguments;
  arguments.reserve(static_cast<std::size_t>(argc) + 1);
  for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
  // An argument vector ends with a null pointer at index argc, which the copy has to keep.
  arguments.push_back(nullptr);
  // Stops getopt_long from printing messages of its own; the faults are worded here and handed
  // back as refusals.
  opterr = 0;
  optind = 0;  // a fresh scan, also when called again

  CommandLine line;
  bool info = false;
  bool prepare = false;
  // The first given of --bin, --hex, --low, --high, --chip and --preview.
  std::string runOnly;
  std::string prepareOnly;  // the first option given that goes only with --prepare
  for (;;) {
    // The leading ':' makes a missing argument come back as ':' instead of '?', which is what lets
    // the case for it below give its own message.
    const int found = getopt_long(argc, arguments.data(), ":hV", kOptions, nullptr);
    if (found == -1) break;
    switch (found) {
      case 'h':
        line.command = CommandLine::Command::Help;
        // Ends the scan, so "--help --bogus" shows the help, while "--bogus --help" is refused for
        // its first option.
        return line;
      case 'V':
        line.command = CommandLine::Command::Version;
        return line;
      case BinOption:
        line.binImages = true;
        if (runOnly.empty()) runOnly = "--bin";
        break;
      case HexOption:
        line.hexImages = true;
        if (runOnly.empty()) runOnly = "--hex";
        break;
      case LowOption:
      case HighOption: {
        // The two options differ only in the name a refusal quotes and in the field that takes the
        // answer.
        const bool low = found == LowOption;
        const std::string_view name = low ? "--low" : "--high";
        if (auto refusal = takeAnswer(name, optarg, low ? line.low : line.high)) return *refusal;
        if (runOnly.empty()) runOnly = name;
        break;
      }
      case ChipOption: {
        const ChipChoice chip = parseChipSize(optarg);
        // 0 bytes marks a size that was not understood, so a nonzero chipBytes later also tells
        // that --chip was given.
        if (chip.chipBytes == 0) return misused(chip.refusal);
        line.chipBytes = chip.chipBytes;
        if (runOnly.empty()) runOnly = "--chip";
        break;
      }
      case PreviewOption:
        line.preview = true;
        if (runOnly.empty()) runOnly = "--preview";
        break;
      case InfoOption:
        info = true;
        break;
      case PrepareOption:
        // Naming the same source twice is harmless and passes; only a different second one is
        // refused.
        if (prepare && line.source != optarg) {
          return conflict("--prepare " + quoted(line.source) + " and --prepare " + quoted(optarg) +
                          ": one source at a time");
        }
        prepare = true;
        line.source = optarg;
        break;
      case RateOption:
        // Both fields are set anew each time, so the last --rate wins: "--rate fill --rate 8000"
        // ends with fillRate false and a rate of 8000. With "fill" the rate stays 0, which is why
        // the test below looks at both.
        line.fillRate = std::string_view(optarg) == "fill";
        line.rate = line.fillRate ? 0 : rateOf(optarg);
        if (line.rate == 0 && !line.fillRate) {
          return misused("--rate " + quoted(optarg) +
                         ": whole samples per second, 1000 to 96000, or fill");
        }
        if (prepareOnly.empty()) prepareOnly = "--rate";
        break;
      case NormalizeOption:
        line.normalize = true;
        if (prepareOnly.empty()) prepareOnly = "--normalize";
        break;
      case ForceOption:
        line.force = true;
        if (prepareOnly.empty()) prepareOnly = "--force";
        break;
      case KeepLevelOption:
        line.keepLevel = true;
        if (prepareOnly.empty()) prepareOnly = "--keep-level";
        break;
      case GainOption: {
        const std::optional<double> gain = gainOf(optarg);
        if (!gain) {
          return misused("--gain " + quoted(optarg) +
                         ": the gain is a number of dB from -60 to +40, as -6 or 2.5");
        }
        // A gain of 0 dB is a valid request, so the value alone could not tell whether the option
        // was given.
        line.gainSet = true;
        line.gainDb = *gain;
        if (prepareOnly.empty()) prepareOnly = "--gain";
        break;
      }
      case ChannelOption: {
        const std::optional<std::uint32_t> channel = channelOf(optarg);
        if (!channel) {
          return misused("--channel " + quoted(optarg) +
                         ": the channel is a number from 1, or 'mix' for all of them");
        }
        line.channel = *channel;
        if (prepareOnly.empty()) prepareOnly = "--channel";
        break;
      }
      case HoldEqOption:
        line.holdEq = true;
        if (prepareOnly.empty()) prepareOnly = "--hold-eq";
        break;
      case ':':
        // After ':' getopt_long leaves the value of the option that lacks its argument in optopt.
        return misused(missingArgument(optopt));
      default: {
        // A long option, or one of the short ones given an argument as --help=x: getopt_long
        // has stepped past it. Any other short option is named by itself.
        const bool longOption =
            optopt == 0 || optopt >= BinOption || optopt == 'h' || optopt == 'V';
        if (longOption) return refusedLongOption(arguments[static_cast<std::size_t>(optind - 1)]);
        // In a group such as "-xh" getopt_long has not yet stepped past the argument when it meets
        // the 'x', so the position before optind would name the wrong one; the letter in optopt is
        // right in either case.
        return misused("unknown option " + quoted("-" + std::string(1, static_cast<char>(optopt))));
      }
    }
  }
  // The scan has moved the arguments that are no options to the end of the copy, so the first of
  // them stands at optind there, not in argv. This comes before the checks of combinations, so a
  // stray argument is reported first.
  if (optind < argc) {
    const std::string argument = arguments[static_cast<std::size_t>(optind)];
    std::string text = "tonerom: unexpected argument " + quoted(argument) + "\n";
    if (prepare) {
      // Shows which word was taken as the source: an unquoted "--prepare my song.wav" took "my"
      // and left "song.wav" over.
      text += "--prepare takes one sound file, here " + quoted(line.source) + "\n";
    } else {
      text += "A run reads \"working.wav\" in the current directory and takes no file name";
      // A name that looks like an option (after --) would make a wrong hint.
      text += argument.starts_with('-')
                  ? ".\n"
                  : ";\nto make working.wav from a sound file: tonerom --prepare " +
                        shownName(argument) + "\n";
    }
    return refused(text + std::string(kTryHelp));
  }
  if (info && prepare) return conflict("--info and --prepare cannot be used together");
  // A run's options are refused with --info but not with --prepare, where they ask for a run to
  // follow.
  if (!runOnly.empty() && info) return conflict(runOnly + " goes with a run, not with --info");
  if (!prepareOnly.empty() && !prepare) return conflict(prepareOnly + " goes only with --prepare");
  // Can only be judged here, as --chip may stand before or after the --bin or --hex that it needs.
  if (line.chipBytes != 0 && !line.binImages && !line.hexImages) {
    return conflict("--chip goes with --bin or --hex, which write the images for the chips");
  }
  // One way to set the level at a time.
  if (line.gainSet && line.keepLevel) {
    return conflict("--gain and --keep-level cannot be used together");
  }
  if (line.gainSet && line.normalize) {
    return conflict("--gain and --normalize cannot be used together");
  }
  if (line.keepLevel && line.normalize) {
    return conflict("--keep-level and --normalize cannot be used together");
  }
  // With neither --info nor --prepare the command keeps the value a new CommandLine starts with.
  if (info) line.command = CommandLine::Command::Info;
  if (prepare) {
    line.command = CommandLine::Command::Prepare;
    // One run option is enough: "--prepare a.flac --low 5" asks for a run after preparing,
    // "--prepare a.flac --force" does not.
    line.runAfterPreparing = !runOnly.empty();
  }
  return line;
}

// The limits and defaults in this text are written out, not taken from the code. The 1000 to 96000
// of --rate, for one, also stands in rateOf and in the refusal in parseCommandLine, and all three
// must change together.
std::string helpText() {
  return R"(Usage: tonerom [--bin] [--hex] [--chip SIZE] [--preview] [--low N] [--high M]
       tonerom --prepare SOURCE [--rate HZ] [--keep-level | --gain DB]
                        [--channel N|mix] [--hold-eq] [--force]
                        [--bin] [--hex] [--chip SIZE] [--preview] [--low N]
                        [--high M]
       tonerom --info
       tonerom -h | --help
       tonerom -V | --version

Turns the bytes of "working.wav" in the current directory into sixteen assembler
data listings, blck_0.asm to blck_F.asm, of 8192 bytes each, placed at address
zero. The file is read as plain bytes, positions 1 to 131072; positions past its
end read as 0, and a missing file is created empty.

The tool asks two numbers at the prompts "low = " and "high = "; every byte
whose position lies outside low <= position <= high is written as 128. Answers
come from the keyboard, with a line editor, or piped in one per line.

An answer holds at most 255 characters. Characters that arrive together (typed
ahead, or piped) are taken in groups of up to 16, and a group that would make
the answer longer is refused whole, with one bell.

One run works in a directory at a time, and it needs six file descriptors: the
three standard ones, the lock on the directory, the input and one listing.

Options:
  --bin          with a run: also write each listing's 8192 bytes as an image
                 for an EPROM programmer, blck_0.bin to blck_F.bin
  --hex          with a run: also write them as Intel HEX, blck_0.hex to
                 blck_F.hex
  --chip SIZE    with --bin or --hex: images for EPROMs of SIZE, 8KiB (the
                 default) to 512KiB, or a part, 27C64 to 27C040: chip_0.bin on,
                 the listings' bytes in order, 0xFF after them on a larger chip
  --preview      with a run: also write blck_preview.wav, the listings' bytes
                 as 8-bit sound at working.wav's rate, to hear what is burnt
  --low N        with a run: N answers "low = " as if piped in, the same
                 transcript, and the prompt is not asked
  --high M       with a run: M answers "high = " in the same way
  --prepare SOURCE
                 write working.wav from a sound file (WAV, AIFF, FLAC, Ogg,
                 MP3 ...): 8-bit unsigned mono, no longer than a run converts,
                 and tell the answers that keep exactly the sound; with a
                 run's option the run follows at once, with those answers
                 unless --low or --high gives one
  --rate HZ      with --prepare: samples per second, 1000 to 96000 (default
                 8000, or the source's own for 8-bit unsigned mono); fill: the
                 rate at which the whole sound just fills the chips
  --keep-level   with --prepare: keep the source's level; by default the peak
                 is brought to full scale (a gain of at most +40 dB), so that
                 every one of the eight bits is used
  --gain DB      with --prepare: this gain instead, -60 to +40 dB (as -3 or 2.5)
  --normalize    with --prepare: the peak to full scale, as by default
  --channel N|mix
                 with --prepare: take channel N (from 1) alone instead of the
                 mix of all, for a source whose channels cancel (default mix)
  --hold-eq      with --prepare: lift the treble that a DAC holding each sample
                 loses (a board with no reconstruction filter, or a simple RC)
  --force        with --prepare: replace an existing working.wav
  --info         look at working.wav (read-only) and tell its format, where
                 its sound data lies, the answers that keep exactly that data,
                 and the loudness along each block
  -h, --help     show this text
  -V, --version  show the version

--prepare mixes the channels, takes out DC and rumble below 20 Hz, resamples,
brings the level up, makes pauses exact silence (128) and adds one step of
triangular noise before the reduction to 8 bits; a source that is 8-bit
unsigned mono at the rate asked is copied byte for byte unless --gain,
--normalize or --hold-eq is given.

With --bin or --hex, blck_sums.txt gives each chip's size, 16-bit sum and
CRC-32, as programmers show them, and the same over the set.

Long options may be shortened to any unique start, as --prep for --prepare.

Exit status: 0 after a normal run, 1 after a failure report, 2 for a bad command
line, 130 after Ctrl+C at a prompt.

See man tonerom for the answers the prompts take and the editing keys.
)";
}

std::string versionText() {
  // The first piece is made a std::string so that + joins text; two plain literals could not be
  // added.
  return std::string("tonerom ") + TONEROM_VERSION + "\n";
}

}  // namespace tonerom
