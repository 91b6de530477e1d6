#include "app/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/suggestion.h"
#include "console/given_answer.h"
#include "conversion/chip.h"
#include "prepare/prepare_abi.h"
#include "runtime/shown_name.h"

namespace tonerom {

namespace {

using Command = CommandLine::Command;

constexpr std::string_view kTryHelp = "Try 'tonerom --help' for more information.\n";

CommandLine refused(std::string text) {
  CommandLine line;
  line.command = Command::Refused;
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

// A number in fixed notation from `lowest` to `highest`, decimals allowed, a sign allowed (as
// -6 or 2.5); nullopt for anything else.
std::optional<double> numberIn(std::string_view text, double lowest, double highest) {
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && (text.front() == '+' || text.front() == '-'))) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // Written so that a NaN fails too.
  if (!(value >= lowest && value <= highest)) return std::nullopt;
  return value;
}

// -60 to +40 dB; nullopt for anything else.
std::optional<double> gainOf(std::string_view text) {
  return numberIn(text, ToneromPrepareMinGainDb, ToneromPrepareMaxGainDb);
}

// An RC's corner a rate can make up: at most 0.45 times it, in whole numbers so that the bound
// itself passes.
bool rcAboveRate(std::uint32_t corner, std::uint32_t rate) {
  return std::uint64_t{corner} * 100 > std::uint64_t{rate} * 45;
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

// The line being filled, and what its options say of one another.
struct Parsing {
  CommandLine line;
};

// What an option's parser says: nothing when taken, else the line that ends the parsing (an
// answer, or a refusal).
using Taken = std::optional<CommandLine>;

Taken setLevel(Parsing& parsing, Level level) {
  parsing.line.prepare.level = level;
  return std::nullopt;
}

// --low and --high: the text as a piped answer line, or the refusal the prompt would give it.
Taken takeAnswer(std::string_view option, std::string_view text,
                 std::optional<RunSettings::Answer>& answer) {
  const GivenAnswer given = checkGivenAnswer(text);
  if (!given.accepted)
    return misused(std::string(option) + " " + quoted(text) + ": " + std::string(given.refusal));
  answer = RunSettings::Answer{std::string(text), given.value};
  return std::nullopt;
}

// --chip and --chips: a second one is refused even with the same value, as a script that sets
// it twice has a fault.
constexpr std::string_view kOneSet = "one set of chips at a time";

// The commands an option goes with: any (the command it names itself, if one), a run's (also
// one that follows --prepare), or --prepare alone.
enum class Goes { Anywhere, WithRun, WithPrepare };

// An option: its names, its argument, where it goes, its parser into a typed member, and its
// lines in --help. An option takes its last value; one with `again` refuses a second, different
// one, and one with `once` any second one (with both, for the reason `again` gives).
struct OptionRow {
  std::string_view name;
  char shortName = 0;
  Command names = Command::Run;  // Help, Version, Info or Prepare: the command it asks for
  Goes goes = Goes::Anywhere;
  std::string_view needs;  // with an argument: what it is, as "option '--x' needs ..." says
  Taken (*take)(Parsing&, std::string_view argument) = nullptr;
  std::string_view shown;  // the names in --help, its argument's too
  std::string_view help;   // its lines in --help, LF between them
  std::string_view again;  // a second, different argument refused: why
  bool once = false;       // a second one refused, even with the same argument
  bool level = false;      // one of the ways to set the level, which the usage shows as one choice
  // Where the name comes when names are listed (ambiguous, did you mean): the order the
  // options had when they were fewer; a new one comes after.
  int listed = 99;
};

// In the order of --help. A field a row leaves out takes its default.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr OptionRow kRows[] = {
    {.name = "bin",
     .goes = Goes::WithRun,
     .take = [](Parsing& p, std::string_view) -> Taken {
       p.line.run.images.bin = true;
       return std::nullopt;
     },
     .shown = "--bin",
     .help = "with a run: also write each listing's 8192 bytes as an image\n"
             "for an EPROM programmer, blck_0.bin to blck_F.bin",
     .listed = 0},
    {.name = "hex",
     .goes = Goes::WithRun,
     .take = [](Parsing& p, std::string_view) -> Taken {
       p.line.run.images.hex = true;
       return std::nullopt;
     },
     .shown = "--hex",
     .help = "with a run: also write them as Intel HEX, blck_0.hex to\n"
             "blck_F.hex",
     .listed = 6},
    {.name = "chip",
     .needs = "the size of the EPROMs",
     .take = [](Parsing&, std::string_view argument) -> Taken {
       const ChipChoice chip = parseChipSize(argument);
       if (!chip.chipBytes) return misused(chip.refusal);
       return std::nullopt;
     },
     .shown = "--chip SIZE",
     .help = "the set's EPROMs are of SIZE, 8KiB (the default) to 1MiB, or a\n"
             "part as printed on it (27C512, M27C040-12, 39SF010A ...); with\n"
             "--bin or --hex the images are chip_0.bin on, each a whole chip\n"
             "of the listings' bytes; with --prepare they set its capacity",
     .again = kOneSet,
     .once = true,
     .listed = 1},
    {.name = "chips",
     .needs = "the number of EPROMs",
     .take = [](Parsing&, std::string_view argument) -> Taken {
       const ChipCount count = parseChipCount(argument);
       if (count.chips == 0) return misused(count.refusal);
       return std::nullopt;
     },
     .shown = "--chips N",
     .help = "the set is N chips, 1 to 64, at most 8 MiB in all; without\n"
             "it as many as 131072 bytes take, or one larger chip; the run\n"
             "converts the set's bytes into 8192-byte listings",
     .again = kOneSet,
     .once = true},
    {.name = "preview",
     .goes = Goes::WithRun,
     .take = [](Parsing& p, std::string_view) -> Taken {
       p.line.run.images.preview = true;
       return std::nullopt;
     },
     .shown = "--preview",
     .help = "with a run: also write blck_preview.wav, the listings' bytes\n"
             "as 8-bit sound at working.wav's rate, to hear what is burnt",
     .listed = 14},
    {.name = "low",
     .goes = Goes::WithRun,
     .needs = "the answer to give its prompt",
     .take = [](Parsing& p, std::string_view argument) -> Taken {
       return takeAnswer("--low", argument, p.line.run.low);
     },
     .shown = "--low N",
     .help = "with a run: N answers \"low = \" as if piped in, the same\n"
             "transcript, and the prompt is not asked",
     .listed = 12},
    {.name = "high",
     .goes = Goes::WithRun,
     .needs = "the answer to give its prompt",
     .take = [](Parsing& p, std::string_view argument) -> Taken {
       return takeAnswer("--high", argument, p.line.run.high);
     },
     .shown = "--high M",
     .help = "with a run: M answers \"high = \" in the same way",
     .listed = 7},
    {.name = "prepare",
     .names = Command::Prepare,
     .needs = "the sound file to prepare",
     .take = [](Parsing& p, std::string_view argument) -> Taken {
       p.line.prepare.source = argument;
       return std::nullopt;
     },
     .shown = "--prepare SOURCE",
     .help = "write working.wav from a sound file (WAV, AIFF, FLAC, Ogg,\n"
             "MP3 ...): 8-bit unsigned mono, no longer than a run converts,\n"
             "and tell the answers that keep exactly the sound; with a\n"
             "run's option the run follows at once, with those answers\n"
             "unless --low or --high gives one",
     .again = "one source at a time",
     .listed = 13},
    {.name = "rate",
     .goes = Goes::WithPrepare,
     .needs = "a number of samples per second",
     .take = [](Parsing& p, std::string_view argument) -> Taken {
       const std::uint32_t rate = argument == "fill"
                                      ? static_cast<std::uint32_t>(ToneromPrepareFillRate)
                                      : rateOf(argument);
       if (rate == 0) {
         return misused("--rate " + quoted(argument) +
                        ": whole samples per second, 1000 to 96000, or fill");
       }
       p.line.prepare.rate = rate;
       return std::nullopt;
     },
     .shown = "--rate HZ|fill",
     .help = "with --prepare: samples per second, 1000 to 96000 (default\n"
             "8000, or the source's own for 8-bit unsigned mono); fill: the\n"
             "rate at which the whole sound just fills the chips",
     .listed = 15},
    {.name = "keep-level",
     .goes = Goes::WithPrepare,
     .take = [](Parsing& p, std::string_view) { return setLevel(p, Level::Keep); },
     .shown = "--keep-level",
     .help = "with --prepare: keep the source's level; by default the peak\n"
             "is brought to full scale (a gain of at most +40 dB), so that\n"
             "every one of the eight bits is used",
     .level = true,
     .listed = 10},
    {.name = "gain",
     .goes = Goes::WithPrepare,
     .needs = "a number of dB",
     .take = [](Parsing& p, std::string_view argument) -> Taken {
       const std::optional<double> gain = gainOf(argument);
       if (!gain) {
         return misused("--gain " + quoted(argument) +
                        ": the gain is a number of dB from -60 to +40, as -6 or 2.5");
       }
       p.line.prepare.gainDb = *gain;
       return setLevel(p, Level::Gain);
     },
     .shown = "--gain DB",
     .help = "with --prepare: this gain instead, -60 to +40 dB (as -3 or 2.5)",
     .level = true,
     .listed = 4},
    {.name = "normalize",
     .goes = Goes::WithPrepare,
     .take = [](Parsing& p, std::string_view) { return setLevel(p, Level::Normalize); },
     .shown = "--normalize",
     .help = "with --prepare: the peak to full scale, as by default",
     .level = true,
     .listed = 11},
    {.name = "channel",
     .goes = Goes::WithPrepare,
     .needs = "a channel's number or 'mix'",
     .take = [](Parsing& p, std::string_view argument) -> Taken {
       const std::optional<std::uint32_t> channel = channelOf(argument);
       if (!channel) {
         return misused("--channel " + quoted(argument) +
                        ": the channel is a number from 1, or 'mix' for all of them");
       }
       p.line.prepare.channel = *channel;
       return std::nullopt;
     },
     .shown = "--channel N|mix",
     .help = "with --prepare: take channel N (from 1) alone instead of the\n"
             "mix of all, for a source whose channels cancel (default mix)",
     .listed = 2},
    {.name = "hold-eq",
     .goes = Goes::WithPrepare,
     .take = [](Parsing& p, std::string_view) -> Taken {
       p.line.prepare.holdEq = true;
       return std::nullopt;
     },
     .shown = "--hold-eq",
     .help = "with --prepare: lift the treble that a DAC holding each sample\n"
             "loses, the hold alone (a board with no filter after the DAC);\n"
             "for an RC low-pass after it, --rc",
     .listed = 8},
    {.name = "rc",
     .goes = Goes::WithPrepare,
     .needs = "the RC's corner in Hz",
     .take = [](Parsing& p, std::string_view argument) -> Taken {
       std::uint32_t corner = 0;
       const auto [end, error] =
           std::from_chars(argument.data(), argument.data() + argument.size(), corner);
       if (error != std::errc{} || end != argument.data() + argument.size() ||
           corner < ToneromRcMinHz || corner > ToneromRcMaxHz) {
         return misused("--rc " + quoted(argument) +
                        ": the RC's corner in whole Hz, from 300 to 43200");
       }
       p.line.prepare.rcHz = corner;
       return std::nullopt;
     },
     .shown = "--rc HZ",
     .help = "with --prepare: make up for the hold and a one-pole RC low-pass\n"
             "of corner HZ after the DAC, 300 to 43200 and at most 0.45 x the\n"
             "rate: flat to 0.85 x Nyquist or 1.3 x HZ, lifting at most 12 dB",
     .once = true},
    {.name = "limit",
     .goes = Goes::WithPrepare,
     .needs = "a number of dB",
     .take = [](Parsing& p, std::string_view argument) -> Taken {
       const std::optional<double> drive = numberIn(argument, ToneromLimitMinDb, ToneromLimitMaxDb);
       if (!drive) {
         return misused("--limit " + quoted(argument) +
                        ": a number of dB from 1 to 12 into the limiter, decimals allowed");
       }
       p.line.prepare.limitDb = *drive;
       return std::nullopt;
     },
     .shown = "--limit DB",
     .help = "with --prepare: drive the level DB (1 to 12) into a look-ahead\n"
             "limiter at full scale: speech louder at the same peak",
     .once = true},
    {.name = "gate",
     .goes = Goes::WithPrepare,
     .needs = "a threshold in dBFS or 'off'",
     .take = [](Parsing& p, std::string_view argument) -> Taken {
       const bool off = argument == "off";
       const std::optional<double> threshold =
           off ? 0.0 : numberIn(argument, ToneromGateMinDb, ToneromGateMaxDb);
       if (!threshold) {
         return misused("--gate " + quoted(argument) +
                        ": a threshold from -90 to -40 dBFS, decimals allowed, or off");
       }
       p.line.prepare.gateOff = off;
       p.line.prepare.gateDb = *threshold;
       return std::nullopt;
     },
     .shown = "--gate off|DB",
     .help = "with --prepare: make exact silence (128) only where the sound\n"
             "stays at or below DB dBFS (-90 to -40, default -66) for 150 ms\n"
             "or more, the dither faded over 15 ms at each end; off: none",
     .once = true},
    {.name = "force",
     .goes = Goes::WithPrepare,
     .take = [](Parsing& p, std::string_view) -> Taken {
       p.line.prepare.force = true;
       return std::nullopt;
     },
     .shown = "--force",
     .help = "with --prepare: replace an existing working.wav",
     .listed = 3},
    {.name = "info",
     .names = Command::Info,
     .shown = "--info",
     .help = "look at working.wav (read-only) and tell its format, where\n"
             "its sound data lies, the answers that keep exactly that data,\n"
             "and the loudness along each block",
     .listed = 9},
    {.name = "help",
     .shortName = 'h',
     .names = Command::Help,
     .shown = "-h, --help",
     .help = "show this text",
     .listed = 5},
    {.name = "version",
     .shortName = 'V',
     .names = Command::Version,
     .shown = "-V, --version",
     .help = "show the version",
     .listed = 16},
};
#pragma GCC diagnostic pop
constexpr std::size_t kRowCount = std::size(kRows);

// getopt_long's value for a row: above every character, so that a short option's own
// character never reads as a row.
constexpr int kFirstRowValue = 256;

const OptionRow& rowOf(int value) {
  return kRows[static_cast<std::size_t>(value - kFirstRowValue)];
}

constexpr std::size_t rowNamed(std::string_view name) {
  for (std::size_t i = 0; i < kRowCount; ++i) {
    if (kRows[i].name == name) return i;
  }
  return kRowCount;
}

// The rows in the order their names are listed in.
constexpr std::array<std::size_t, kRowCount> listingOrder() {
  std::array<std::size_t, kRowCount> order{};
  for (std::size_t i = 0; i < kRowCount; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
    return kRows[a].listed != kRows[b].listed ? kRows[a].listed < kRows[b].listed : a < b;
  });
  return order;
}
constexpr std::array<std::size_t, kRowCount> kListed = listingOrder();

std::vector<std::string_view> listedNames() {
  std::vector<std::string_view> names;
  names.reserve(kRowCount);
  for (const std::size_t row : kListed) names.push_back(kRows[row].name);
  return names;
}

// "; did you mean '--info'?", "; did you mean '--help' or '--hex'?"; empty for none.
std::string didYouMean(std::span<const std::string_view> meant) {
  std::string text;
  for (std::size_t i = 0; i < meant.size(); ++i) {
    text += i == 0 ? "; did you mean " : " or ";
    text += "'--" + std::string(meant[i]) + "'";
  }
  if (!meant.empty()) text += "?";
  return text;
}

// A word of one dash that is no short option: the long options it was likely meant as, "-prep"
// as --prepare, "-inof" as --info; none when it names none.
std::vector<std::string_view> meantBySingleDash(std::string_view word) {
  std::string_view name = word.substr(1);
  name = name.substr(0, name.find('='));
  const std::vector<std::string_view> known = listedNames();
  std::vector<std::string_view> starts;
  for (const std::string_view full : known) {
    if (full == name) return {full};
    if (full.starts_with(name)) starts.push_back(full);
  }
  if (starts.size() == 1) return starts;
  return likelyMeant(name, known);
}

// What was wrong with a long option that getopt_long refused: unknown, ambiguous, or given an
// argument it does not take.
CommandLine refusedLongOption(std::string_view argument) {
  std::string_view name = argument.substr(2);
  name = name.substr(0, name.find('='));
  const std::vector<std::string_view> known = listedNames();
  std::vector<std::string_view> candidates;
  for (const std::string_view full : known) {
    if (full == name) {
      candidates = {full};
      break;
    }
    if (full.starts_with(name)) candidates.push_back(full);
  }
  if (candidates.empty()) {
    return misused("unknown option " + quoted(argument) + didYouMean(likelyMeant(name, known)));
  }
  if (candidates.size() > 1) {
    std::string names;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (i > 0) names += i + 1 == candidates.size() ? " or " : ", ";
      names += "--" + std::string(candidates[i]);
    }
    return misused("option " + quoted(argument) + " is ambiguous: it could be " + names);
  }
  return misused("option '--" + std::string(candidates.front()) + "' takes no argument");
}

// What the rows say once every option is read, in the order in which refusals win.
struct Given {
  std::array<std::optional<std::string_view>, kRowCount> arguments;  // the last of each row
  std::string firstWithRun;      // the first option given that goes with a run
  std::string firstWithPrepare;  // the first option given that goes only with --prepare

  bool has(std::string_view name) const { return arguments[rowNamed(name)].has_value(); }
};

// A word of the suggested command line as the shell would take it back.
std::string commandWord(std::string_view word) {
  if (nameNeedsQuoting(word)) return shownName(word);
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("-_./:=+,@%").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(word);
  std::string text = "\"";
  for (const char c : word) {
    if (std::string_view("\"\\$`").find(c) != std::string_view::npos) text += '\\';
    text += c;
  }
  return text + "\"";
}

// The command line with the stray word `at` that names an option written as that option: the
// word after it its argument where it takes one, the rest as it was.
std::string asOption(const OptionRow& row, int at, int argc, const char* const* argv) {
  std::string text = "tonerom";
  for (int i = 1; i < argc; ++i) {
    text += ' ';
    if (i != at) {
      text += commandWord(argv[i]);
      continue;
    }
    text += "--" + std::string(row.name);
    const bool argumentFollows = i + 1 < argc && argv[i + 1][0] != '-';
    if (!row.needs.empty() && !argumentFollows) {
      // "--prepare SOURCE": the argument's form as --help shows it.
      text += row.shown.substr(row.shown.find(' '));
    }
  }
  return text;
}

// A stray argument: what it could have meant. `at`: where it stands on the command line.
CommandLine strayArgument(const std::string& argument, int at, int argc, const char* const* argv,
                          const Given& given, const PrepareSettings& prepare) {
  // An option's name without its dashes, as "tonerom prepare speech.wav"; not after "--",
  // which says that no word is an option.
  const bool afterEnd =
      std::find(argv + 1, argv + std::max(at, 1), std::string_view("--")) != argv + std::max(at, 1);
  if (const std::size_t row = rowNamed(argument); row < kRowCount && at > 0 && !afterEnd) {
    return misused("unexpected argument " + quoted(argument) + "; did you mean '" +
                   asOption(kRows[row], at, argc, argv) + "'?");
  }
  std::string text = "tonerom: unexpected argument " + quoted(argument) + "\n";
  if (given.has("prepare")) {
    text += "--prepare takes one sound file, here " + quoted(prepare.source) + "\n";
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

// Options that are each right but not together; nullopt when they all go.
std::optional<CommandLine> conflictBetween(const Given& given, const Parsing& parsing) {
  const bool info = given.has("info");
  const bool prepare = given.has("prepare");
  if (info && prepare) return conflict("--info and --prepare cannot be used together");
  if (!given.firstWithRun.empty() && info) {
    return conflict(given.firstWithRun + " goes with a run, not with --info");
  }
  if (!given.firstWithPrepare.empty() && !prepare) {
    return conflict(given.firstWithPrepare + " goes only with --prepare");
  }
  // One way to set the level at a time; a pair named in this order.
  std::vector<std::string_view> levels;
  for (const std::string_view name : {"gain", "keep-level", "normalize"}) {
    if (given.has(name)) levels.push_back(name);
  }
  if (levels.size() > 1) {
    return conflict("--" + std::string(levels[0]) + " and --" + std::string(levels[1]) +
                    " cannot be used together");
  }
  // The limiter works on the level brought to full scale.
  const PrepareSettings& asked = parsing.line.prepare;
  if (asked.limitDb != 0.0 && (asked.level == Level::Keep || asked.level == Level::Gain)) {
    return conflict(std::string("--limit and ") +
                    (asked.level == Level::Keep ? "--keep-level" : "--gain") +
                    " cannot be used together");
  }
  // A rate the command line gives is known here; one the child finds, the child checks.
  if (asked.rcHz != 0 && asked.rate != 0 &&
      asked.rate != static_cast<std::uint32_t>(ToneromPrepareFillRate) &&
      rcAboveRate(asked.rcHz, asked.rate)) {
    char share[32];
    (void)std::snprintf(share, sizeof share, "%.10g", 0.45 * asked.rate);
    return conflict("--rc " + std::to_string(asked.rcHz) + " lies above 0.45 x " +
                    std::to_string(asked.rate) + " Hz (" + share + " Hz)");
  }
  return std::nullopt;
}

// One option as getopt_long found it: taken into `parsing` and `given`, or the line that ends
// the parsing.
Taken takeOption(const OptionRow& row, const char* found, Parsing& parsing, Given& given) {
  if (row.names == Command::Help || row.names == Command::Version) {
    CommandLine answer;
    answer.command = row.names;
    return answer;
  }
  const std::string_view argument = found != nullptr ? found : "";
  std::optional<std::string_view>& before = given.arguments[static_cast<std::size_t>(&row - kRows)];
  if (row.once && before && row.again.empty()) {
    return conflict("--" + std::string(row.name) + " given twice");
  }
  if (!row.again.empty() && before && (row.once || *before != argument)) {
    const std::string name = "--" + std::string(row.name);
    return conflict(name + " " + quoted(*before) + " and " + name + " " + quoted(argument) + ": " +
                    std::string(row.again));
  }
  before = argument;
  if (row.take != nullptr) {
    if (Taken ended = row.take(parsing, argument)) return ended;
  }
  if (row.goes == Goes::WithRun && given.firstWithRun.empty()) {
    given.firstWithRun = "--" + std::string(row.name);
  }
  if (row.goes == Goes::WithPrepare && given.firstWithPrepare.empty()) {
    given.firstWithPrepare = "--" + std::string(row.name);
  }
  return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  // getopt_long moves the arguments that are no options behind the others, as GNU tools do; it
  // reorders the pointers, never the strings, so a copy of the pointers is enough.
  std::vector<char*> arguments;
  arguments.reserve(static_cast<std::size_t>(argc) + 1);
  for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
  arguments.push_back(nullptr);
  std::vector<option> options;
  std::string shortOptions = ":";
  for (const std::size_t row : kListed) {
    const OptionRow& each = kRows[row];
    options.push_back({each.name.data(), each.needs.empty() ? no_argument : required_argument,
                       nullptr, kFirstRowValue + static_cast<int>(row)});
    if (each.shortName != 0) shortOptions += each.shortName;
  }
  options.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;
  optind = 0;  // a fresh scan, also when called again

  Parsing parsing;
  Given given;
  for (;;) {
    const int found =
        getopt_long(argc, arguments.data(), shortOptions.c_str(), options.data(), nullptr);
    if (found == -1) break;
    if (found == ':') {
      const OptionRow& row = rowOf(optopt);
      return misused("option '--" + std::string(row.name) + "' needs " + std::string(row.needs));
    }
    if (found == '?') {
      // A long option, or one of the short ones given an argument as --help=x: getopt_long
      // has stepped past it. Any other short option is named by itself.
      if (optopt == 0 || optopt >= kFirstRowValue) {
        return refusedLongOption(arguments[static_cast<std::size_t>(optind - 1)]);
      }
      const std::string shortOption = "-" + std::string(1, static_cast<char>(optopt));
      // A long option written with one dash, "-prepare": getopt_long stays on the word while
      // letters of it are left. One whose first letter is a short option ("-hex") is that one.
      if (optind < argc && arguments[static_cast<std::size_t>(optind - 1)] != shortOption) {
        const std::string_view word = arguments[static_cast<std::size_t>(optind)];
        if (word.size() > 2 && word.starts_with(shortOption)) {
          if (const auto meant = meantBySingleDash(word); !meant.empty()) {
            return misused("unknown option " + quoted(word) + didYouMean(meant));
          }
        }
      }
      return misused("unknown option " + quoted(shortOption));
    }
    const auto* row =
        found >= kFirstRowValue
            ? &rowOf(found)
            : std::find_if(std::begin(kRows), std::end(kRows),
                           [&](const OptionRow& each) { return each.shortName == found; });
    if (Taken ended = takeOption(*row, optarg, parsing, given)) return *ended;
  }
  if (optind < argc) {
    const char* stray = arguments[static_cast<std::size_t>(optind)];
    const int at = static_cast<int>(std::find(argv, argv + argc, stray) - argv);
    return strayArgument(stray, at < argc ? at : 0, argc, argv, given, parsing.line.prepare);
  }
  CommandLine& line = parsing.line;
  // A set beyond the bound is a bad value, which wins over every conflict.
  const std::optional<std::string_view>& chip = given.arguments[rowNamed("chip")];
  const std::optional<std::string_view>& chips = given.arguments[rowNamed("chips")];
  if (chip || chips) {
    const ChipSetChoice set = chipSetFor(chip, chips);
    if (!set.refusal.empty()) return conflict(set.refusal);
    line.run.set = set.set;
    line.prepare.filled = {set.set, true, set.part};
    line.run.images.part = set.part;
  }
  if (auto refusal = conflictBetween(given, parsing)) return *refusal;
  if (given.has("info")) line.command = Command::Info;
  if (given.has("prepare")) {
    line.command = Command::Prepare;
    line.runAfterPreparing = !given.firstWithRun.empty();
  }
  return line;
}

// The Options part of --help, from the rows: the names, and each line of the help from the
// 18th column, a line of its own for names too long to leave room.
std::string optionsHelp() {
  constexpr std::size_t kHelpColumn = 17;
  std::string text = "Options:\n";
  for (const OptionRow& row : kRows) {
    std::string head = "  " + std::string(row.shown);
    if (head.size() + 2 > kHelpColumn) {
      text += head + "\n";
      head.clear();
    }
    head.resize(kHelpColumn, ' ');
    std::string_view help = row.help;
    for (bool firstLine = true; !help.empty(); firstLine = false) {
      const std::size_t end = std::min(help.find('\n'), help.size());
      text += firstLine ? head : std::string(kHelpColumn, ' ');
      text += help.substr(0, end);
      text += '\n';
      help.remove_prefix(std::min(end + 1, help.size()));
    }
  }
  return text;
}

// The usage lines, from the rows: each command with the options that go with it, within 80
// columns; the ways to set the level as one choice.
std::string usageText() {
  constexpr std::size_t kColumns = 80;
  std::string text;
  std::string line;
  std::size_t indent = 0;
  auto put = [&](const std::string& word) {
    if (line.size() + 1 + word.size() > kColumns) {
      text += line + "\n";
      line = std::string(indent, ' ');
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
    line += word;
  };
  auto command = [&](std::string_view head) {
    if (!line.empty()) text += line + "\n";
    line = text.empty() ? "Usage: tonerom " : "       tonerom ";
    indent = line.size();
    line += head;
  };
  auto options = [&](Goes goes) {
    std::vector<std::string> words;
    std::size_t levelsAt = 0;  // the choice stands where its first way is listed
    std::string levels;
    for (const OptionRow& row : kRows) {
      if (row.goes != goes) continue;
      if (!row.level) {
        words.push_back("[" + std::string(row.shown) + "]");
        continue;
      }
      if (levels.empty()) levelsAt = words.size();
      levels += levels.empty() ? "" : " | ";
      levels += row.shown;
    }
    if (!levels.empty()) {
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(levelsAt), "[" + levels + "]");
    }
    for (const std::string& word : words) put(word);
  };
  // The set's options go with every command that reads or fills one.
  auto setOptions = [&] {
    for (const OptionRow& row : kRows) {
      if (row.names == Command::Run && row.goes == Goes::Anywhere) {
        put("[" + std::string(row.shown) + "]");
      }
    }
  };
  command("");
  options(Goes::WithRun);
  setOptions();
  const OptionRow& prepare = kRows[rowNamed("prepare")];
  command(prepare.shown);
  indent += 10;  // under the options, past "--prepare "
  options(Goes::WithPrepare);
  setOptions();
  options(Goes::WithRun);
  for (const OptionRow& row : kRows) {
    if (row.names == Command::Run || row.names == Command::Prepare) continue;
    command(row.shortName != 0
                ? "-" + std::string(1, row.shortName) + " | --" + std::string(row.name)
                : "--" + std::string(row.name));
    if (row.names == Command::Info) setOptions();
  }
  return text + line + "\n";
}

std::string helpText() {
  return usageText() + R"(
Example: tonerom --prepare song.flac --bin --chip 27C512

Turns the bytes of "working.wav" in the current directory into assembler data
listings of 8192 bytes each, placed at address zero: blck_0.asm to blck_F.asm
for the default set of 131072 bytes, blck_10.asm and on for a larger set
(--chip, --chips). The file is read as plain bytes, positions 1 to the set's
size; positions past its end read as 0, and a missing file is created empty.

The tool asks two numbers at the prompts "low = " and "high = "; every byte
whose position lies outside low <= position <= high is written as 128. Answers
come from the keyboard, with a line editor, or piped in one per line.

An answer holds at most 255 characters. One run works in a directory at a time.

)" + optionsHelp() +
         R"(
--prepare mixes the channels, takes out DC and rumble below 20 Hz, resamples,
brings the level up, limits it if asked, makes exact silence (128) where the
sound lies below the dither's reach, and adds one step of triangular noise
before the reduction to 8 bits; a source that is 8-bit unsigned mono at the rate
asked is copied byte for byte, with no gate, unless --gain, --normalize,
--hold-eq, --rc or --limit is given.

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
