// The command line as getopt_long reads it, with the tool's own refusals.
#include "app/options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tonerom {
namespace {

using Command = CommandLine::Command;

// Builds an argv as main receives it and hands it to the parser. The program's name goes in first,
// as the parser's arguments start at index 1, and it is inserted before any pointer is taken,
// since an insertion may move the strings.
CommandLine parse(std::vector<std::string> words) {
  words.insert(words.begin(), "tonerom");
  std::vector<const char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) argv.push_back(word.c_str());
  // The terminating null pointer ends the array as in main and is not part of the count, which is
  // words.size() and includes the program's name.
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(words.size()), argv.data());
}

// Joins the words with blanks to name the case in a failure message. It does no quoting, and an
// empty command line gives an empty label.
std::string label(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The table checks the command alone; the options' values follow after the loop. A long option may
// be cut short as long as one name fits: --i can only be --info, while --h is refused in a later
// test.
TEST(ParseCommandLine, Accepts) {
  struct Case {
    std::vector<std::string> words;
    Command command;
  };
  const Case cases[] = {
      {{}, Command::Run},
      {{"--"}, Command::Run},
      {{"--bin", "--hex"}, Command::Run},
      {{"--info"}, Command::Info},
      {{"--inf"}, Command::Info},
      {{"--i"}, Command::Info},
      {{"--help"}, Command::Help},
      {{"-h"}, Command::Help},
      {{"--hel"}, Command::Help},
      {{"--version"}, Command::Version},
      {{"--v"}, Command::Version},
      {{"-V"}, Command::Version},
      // --help and --version answer at once, whatever follows them.
      {{"--help", "--version"}, Command::Help},
      {{"--version", "x", "--bogus"}, Command::Version},
      {{"--info", "--help"}, Command::Help},
      {{"extra", "--help"}, Command::Help},
      // A word of one dash whose first letter is a short option is that option.
      {{"-hex"}, Command::Help},
      {{"-high"}, Command::Help},
      {{"-Vx"}, Command::Version},
      {{"--prepare", "song.wav"}, Command::Prepare},
      {{"--prepare=song.wav", "--rate=11025", "--normalize", "--force"}, Command::Prepare},
      {{"--prep", "-song.wav", "--ra", "8000"}, Command::Prepare},
      {{"--prepare", "a.wav", "--prepare", "a.wav"}, Command::Prepare},
      {{"--low", "-5", "--high=&H2D"}, Command::Run},
      {{"--lo", "1", "--hi", "2", "--bin"}, Command::Run},
      {{"--hex", "--chip", "27C010", "--preview"}, Command::Run},
      {{"--chip=256KiB", "--bin"}, Command::Run},
      {{"--preview"}, Command::Run},
      {{"--bin", "--prepare", "a.wav"}, Command::Prepare},
      {{"--prepare", "a.wav", "--low", "1", "--rate", "9000"}, Command::Prepare},
      {{"--prepare", "a.wav", "--rate", "fill", "--bin"}, Command::Prepare},
      {{"--prepare", "a.wav", "--normalize", "--norm"}, Command::Prepare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(label(c.words));
    const CommandLine line = parse(c.words);
    // An accepted line leaves the refusal empty, so a failure here prints the message that was not
    // expected.
    EXPECT_EQ(line.refusal, "");
    EXPECT_EQ(line.command, c.command);
  }
  const CommandLine images = parse({"--bin", "--hex"});
  EXPECT_TRUE(images.run.images.bin);
  EXPECT_TRUE(images.run.images.hex);
  EXPECT_FALSE(parse({"--hex"}).run.images.bin);
  // "-song.wav" begins with a dash and is still the source, since getopt_long gives an option that
  // needs an argument the next word whatever it looks like. --prep is long enough to exclude
  // --preview, which --pre is not.
  const CommandLine prepare = parse({"--prep", "-song.wav", "--ra", "8000", "--norm", "--f"});
  EXPECT_EQ(prepare.prepare.source, "-song.wav");
  EXPECT_EQ(prepare.prepare.rate, 8000U);
  EXPECT_EQ(prepare.prepare.level, Level::Normalize);
  EXPECT_TRUE(prepare.prepare.force);
  // With a run's option the run follows the preparation; without, --prepare is what it was.
  EXPECT_TRUE(parse({"--prepare", "a.wav", "--preview"}).runAfterPreparing);
  // The order does not matter: a run's option before --prepare makes the run follow just as one
  // after it does.
  EXPECT_TRUE(parse({"--high", "7", "--prepare", "a.wav"}).runAfterPreparing);
  EXPECT_FALSE(parse({"--prepare", "a.wav", "--force"}).runAfterPreparing);
  // "fill" is no number of its own but is stored as a reserved value in the field that otherwise
  // holds samples per second.
  const CommandLine fill = parse({"--prepare", "a.wav", "--rate=fill"});
  EXPECT_EQ(fill.prepare.rate, static_cast<std::uint32_t>(ToneromPrepareFillRate));
  // The values without any option. A rate of 0 means that none was asked for, which is distinct
  // because 1000 is the lowest rate accepted.
  const CommandLine plain = parse({"--prepare", "song.wav"});
  EXPECT_EQ(plain.prepare.rate, 0U);
  EXPECT_EQ(plain.prepare.level, Level::Default);
  EXPECT_FALSE(plain.prepare.force || plain.prepare.holdEq);
  EXPECT_EQ(plain.prepare.channel, 0U);
  // The negative number after --gain is its argument and not an unknown short option.
  const CommandLine road =
      parse({"--prepare", "a.wav", "--gain", "-2.5", "--channel", "3", "--hold-eq"});
  EXPECT_EQ(road.command, Command::Prepare);
  EXPECT_EQ(road.prepare.level, Level::Gain);
  EXPECT_DOUBLE_EQ(road.prepare.gainDb, -2.5);
  EXPECT_EQ(road.prepare.channel, 3U);
  EXPECT_TRUE(road.prepare.holdEq);
  // The upper bound itself is accepted, and so is a plus sign; 40.1 is refused further down.
  EXPECT_DOUBLE_EQ(parse({"--prepare", "a.wav", "--gain=+40"}).prepare.gainDb, 40.0);
  // "mix" is stored as 0, the same as no --channel at all, so it also cancels a channel named
  // earlier on the line.
  EXPECT_EQ(parse({"--prepare", "a.wav", "--channel", "2", "--channel", "mix"}).prepare.channel,
            0U);
  EXPECT_EQ(parse({"--prepare", "a.wav", "--keep-level"}).prepare.level, Level::Keep);
  // The gate, the RC and the limiter: decimals allowed where dB are; --rc with --hold-eq, and
  // at 0.45 times the rate itself.
  const CommandLine sound = parse({"--prepare", "a.wav", "--gate", "-50.5", "--rc", "3600",
                                   "--hold-eq", "--rate", "8000", "--limit", "6.25"});
  // 0.45 * 8000 is exactly 3600, so the corner sits on its limit and must pass; 3601 at the same
  // rate is among the refusals below.
  EXPECT_EQ(sound.refusal, "");
  EXPECT_DOUBLE_EQ(sound.prepare.gateDb, -50.5);
  EXPECT_FALSE(sound.prepare.gateOff);
  EXPECT_EQ(sound.prepare.rcHz, 3600U);
  EXPECT_DOUBLE_EQ(sound.prepare.limitDb, 6.25);
  EXPECT_TRUE(parse({"--prepare", "a.wav", "--gate=off"}).prepare.gateOff);
  // The lowest threshold, itself included; -95 is refused in a later test.
  EXPECT_DOUBLE_EQ(parse({"--prepare", "a.wav", "--gate", "-90"}).prepare.gateDb, -90.0);
  // 43200 is the highest corner, 0.45 * 96000, so it fits the highest rate. With fill the line
  // itself names no rate in Hz to hold it against, and it is accepted.
  EXPECT_EQ(parse({"--prepare", "a.wav", "--rc", "43200", "--rate", "fill"}).prepare.rcHz, 43200U);
  // The upper bound of --limit. It may stand beside --normalize, whereas --gain and --keep-level
  // are refused with it.
  EXPECT_DOUBLE_EQ(parse({"--prepare", "a.wav", "--limit", "12", "--normalize"}).prepare.limitDb,
                   12.0);
  // Zero means "not given" for these three. It cannot be mistaken for a value, as the accepted
  // ranges, -90 to -40, 300 to 43200 and 1 to 12, leave it out.
  EXPECT_EQ(plain.prepare.gateDb, 0.0);
  EXPECT_FALSE(plain.prepare.gateOff || plain.prepare.rcHz != 0 || plain.prepare.limitDb != 0.0);
  // Every option but --prepare takes its last value.
  EXPECT_DOUBLE_EQ(parse({"--prepare", "a.wav", "--gain", "3", "--gain", "-4"}).prepare.gainDb,
                   -4.0);
  // A later number replaces the reserved value of fill as it would replace another number.
  EXPECT_EQ(parse({"--prepare", "a", "--rate", "fill", "--rate", "9000"}).prepare.rate, 9000U);
  // An answer keeps the text as typed beside the number read from it: 4.0044E4 stays that text and
  // gives 40044. A negative answer is accepted at this point too.
  const CommandLine answers = parse({"--high", "4.0044E4", "--low", "-5"});
  ASSERT_TRUE(answers.run.low && answers.run.high);
  EXPECT_EQ(answers.run.low->text, "-5");
  // Exact comparison is sound here: -5 and 40044 are whole numbers that a float holds without
  // rounding.
  EXPECT_EQ(answers.run.low->value, -5.0F);
  EXPECT_EQ(answers.run.high->text, "4.0044E4");
  EXPECT_EQ(answers.run.high->value, 40044.0F);
  // An answer that was not given stays unset, so it can be told apart from every number.
  EXPECT_FALSE(parse({"--high", "2"}).run.low);
  // A set is the size of one chip in bytes and the number of chips: a 27C010 holds 131072 bytes,
  // so one is enough for the usual amount.
  EXPECT_EQ(parse({"--hex", "--chip", "27C010"}).run.set, (ChipSet{131072, 1}));
  // The flag tells a set that was asked for from the default one, which comparing the sets alone
  // could not do.
  EXPECT_FALSE(parse({"--hex"}).prepare.filled.named);
  EXPECT_EQ(parse({"--hex"}).run.set, ChipSet{});
  EXPECT_TRUE(parse({"--prev"}).run.images.preview);
  // After "--" nothing is an option.
  EXPECT_EQ(parse({"--", "--info"}).command, Command::Refused);
}

// --chip and --chips name the set for every command: a plain run's listings, --info's overview,
// --prepare's capacity, which alone they do not make a run follow.
TEST(ParseCommandLine, TheSetGoesWithEveryCommand) {
  // With --chip alone the number follows from the size: two 27C512 of 65536 bytes make 131072, and
  // one 27C040 is already larger. With --chips alone each chip has 8192 bytes, so 64 of them make
  // 524288. Eight of 1048576 bytes are exactly the 8 MiB a set may hold.
  const struct {
    std::vector<std::string> words;
    Command command;
    ChipSet set;
    bool runAfterPreparing;
  } kCases[] = {
      {{"--chip", "27C040"}, Command::Run, {524288, 1}, false},
      {{"--chips", "4", "--chip", "27C010", "--bin"}, Command::Run, {131072, 4}, false},
      {{"--chips=64"}, Command::Run, {8192, 64}, false},
      {{"--info", "--chip", "M27C512-12"}, Command::Info, {65536, 2}, false},
      {{"--info", "--chips", "1"}, Command::Info, {8192, 1}, false},
      {{"--prepare", "a.wav", "--chip", "27C040"}, Command::Prepare, {524288, 1}, false},
      {{"--prepare", "a.wav", "--chips", "8", "--chip", "27C080", "--hex"},
       Command::Prepare,
       {1048576, 8},
       true},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(label(each.words));
    const CommandLine line = parse(each.words);
    EXPECT_EQ(line.refusal, "");
    EXPECT_EQ(line.command, each.command);
    // The set is stored twice, for the run and for the preparation, and the two must agree, or a
    // sound prepared for one set would be run for another.
    EXPECT_EQ(line.run.set, each.set);
    EXPECT_EQ(line.prepare.filled.set, each.set);
    EXPECT_TRUE(line.prepare.filled.named);
    // Of these lines the last alone has an option that belongs to a run, --hex, and so it alone
    // makes a run follow.
    EXPECT_EQ(line.runAfterPreparing, each.runAfterPreparing);
  }
  // A part number printed on a chip is reduced to the part itself: the letters before 39SF040 and
  // the speed and package after it are dropped.
  EXPECT_EQ(parse({"--chip", "SST39SF040-70-4C-PHE"}).prepare.filled.part, "39SF040");
}

// Each in one line, before anything is opened: a count out of range, an option given twice,
// a set above 8 MiB.
TEST(ParseCommandLine, RefusesSetsThatAreNone) {
  // A string_view cannot be joined to a literal with +, so each use below turns it into a
  // std::string first.
  constexpr std::string_view kTry = "Try 'tonerom --help' for more information.\n";
  // A malformed value ends with the pointer to --help, whereas a conflict between valid options
  // does not. Nine chips of 1 MiB are the first count above the limit. A repeated option is
  // refused even when both values are the same.
  const std::pair<std::vector<std::string>, std::string> kCases[] = {
      {{"--chips", "0"},
       "tonerom: --chips '0': the number of chips is a whole number, 1 to 64\n" +
           std::string(kTry)},
      {{"--chips", "4x", "--bin"},
       "tonerom: --chips '4x': the number of chips is a whole number, 1 to 64\n" +
           std::string(kTry)},
      {{"--chips"}, "tonerom: option '--chips' needs the number of EPROMs\n" + std::string(kTry)},
      {{"--chip", "27C512", "--chip", "27C512"},
       "tonerom: --chip '27C512' and --chip '27C512': one set of chips at a time\n"},
      {{"--chips", "2", "--info", "--chips", "4"},
       "tonerom: --chips '2' and --chips '4': one set of chips at a time\n"},
      {{"--chips", "9", "--chip", "27C080", "--bin"},
       "tonerom: --chips 9 --chip 27C080: 9 MiB; a set holds at most 8 MiB\n"},
      {{"--prepare", "a.wav", "--chip", "1MiB", "--chips", "64"},
       "tonerom: --chips 64 --chip 1MiB: 64 MiB; a set holds at most 8 MiB\n"},
  };
  for (const auto& [words, refusal] : kCases) {
    SCOPED_TRACE(label(words));
    const CommandLine line = parse(words);
    EXPECT_EQ(line.command, Command::Refused);
    // The whole text is compared, so a line too many or a missing line break fails.
    EXPECT_EQ(line.refusal, refusal);
  }
}

// Status 2 with a text that names what was wrong; a conflict is one line naming both sides.
TEST(ParseCommandLine, RefusesNamingTheArgument) {
  constexpr const char* kTry = "Try 'tonerom --help' for more information.\n";
  struct Case {
    std::vector<std::string> words;
    std::string first;  // the text's first line, without "tonerom: "
    // True where the refusal must end with the line that points to --help, false where the first
    // line must be the whole text.
    bool tryLine;
  };
  // Suggestions follow the nearest name: --hep is one edit away from both --help and --hex, so
  // both are offered, while --hen is one from --hex and two from --help. Control bytes are
  // expected in the shell's quoted form, the escape byte as octal 033, so a refusal does not pass
  // them on to the terminal. Numeric cases lie just outside a bound, such as 999 and 96001 for the
  // rate.
  const Case cases[] = {
      {{"mysample.wav"}, "unexpected argument 'mysample.wav'", true},
      {{"--info", "extra"}, "unexpected argument 'extra'", true},
      {{"--", "--info"}, "unexpected argument '--info'", true},
      {{"--bogus"}, "unknown option '--bogus'", true},
      {{"--infox"}, "unknown option '--infox'; did you mean '--info'?", true},
      {{"--prepre", "x.wav"}, "unknown option '--prepre'; did you mean '--prepare'?", true},
      {{"--prepre=x.wav"}, "unknown option '--prepre=x.wav'; did you mean '--prepare'?", true},
      {{"--hep"}, "unknown option '--hep'; did you mean '--help' or '--hex'?", true},
      {{"--hen"}, "unknown option '--hen'; did you mean '--hex'?", true},  // the nearest
      {{"-x"}, "unknown option '-x'", true},
      {{"--x\x1B[2J"}, "unknown option '--x'$'\\033''[2J'", true},
      {{"-\x1B"}, "unknown option '-'$'\\033'", true},
      {{"x\x1B]0;t\a.wav"}, "unexpected argument 'x'$'\\033'']0;t'$'\\a''.wav'", true},
      // An option's name without its dashes: the command line with it written as the option.
      {{"prepare", "speech.wav"},
       "unexpected argument 'prepare'; did you mean 'tonerom --prepare speech.wav'?",
       true},
      {{"prepare"},
       "unexpected argument 'prepare'; did you mean 'tonerom --prepare SOURCE'?",
       true},
      {{"info"}, "unexpected argument 'info'; did you mean 'tonerom --info'?", true},
      {{"--bin", "prepare", "my song.wav", "--chip", "27C512"},
       "unexpected argument 'prepare'; did you mean 'tonerom --bin --prepare \"my song.wav\" "
       "--chip 27C512'?",
       true},
      {{"prepare", "--bin"},
       "unexpected argument 'prepare'; did you mean 'tonerom --prepare SOURCE --bin'?",
       true},
      {{"--prepare", "a.wav", "bin"},
       "unexpected argument 'bin'; did you mean 'tonerom --prepare a.wav --bin'?",
       true},
      {{"--", "info"}, "unexpected argument 'info'", true},
      // A long option written with one dash.
      {{"-prepare", "x"}, "unknown option '-prepare'; did you mean '--prepare'?", true},
      {{"-info"}, "unknown option '-info'; did you mean '--info'?", true},
      {{"-bin"}, "unknown option '-bin'; did you mean '--bin'?", true},
      {{"-prep=x.wav"}, "unknown option '-prep=x.wav'; did you mean '--prepare'?", true},
      {{"-inof"}, "unknown option '-inof'; did you mean '--info'?", true},
      {{"-p"}, "unknown option '-p'", true},
      {{"-xyzzy"}, "unknown option '-x'", true},
      {{"-hx"}, "", false},  // -h comes first: help
      {{"--h"}, "option '--h' is ambiguous: it could be --help, --hex, --high or --hold-eq", true},
      {{"--he"}, "option '--he' is ambiguous: it could be --help or --hex", true},
      {{"--info=yes"}, "option '--info' takes no argument", true},
      {{"--help=x"}, "option '--help' takes no argument", true},
      {{"--prepare"}, "option '--prepare' needs the sound file to prepare", true},
      {{"--prepare", "a.wav", "--rate"},
       "option '--rate' needs a number of samples per second",
       true},
      {{"--prepare", "a.wav", "--rate", "999"},
       "--rate '999': whole samples per second, 1000 to 96000, or fill",
       true},
      {{"--prepare", "a.wav", "--rate", "96001"},
       "--rate '96001': whole samples per second, 1000 to 96000, or fill",
       true},
      {{"--prepare", "a.wav", "--rate", "8k"},
       "--rate '8k': whole samples per second, 1000 to 96000, or fill",
       true},
      {{"--info", "--prepare", "a.wav"}, "--info and --prepare cannot be used together", false},
      {{"--prepare", "a.wav", "--info"}, "--info and --prepare cannot be used together", false},
      {{"--prepare", "a.wav", "--prepare", "b.wav"},
       "--prepare 'a.wav' and --prepare 'b.wav': one source at a time",
       false},
      {{"--info", "--hex"}, "--hex goes with a run, not with --info", false},
      {{"--rate", "8000"}, "--rate goes only with --prepare", false},
      {{"--force"}, "--force goes only with --prepare", false},
      {{"--rate", "fill", "--bin"}, "--rate goes only with --prepare", false},
      {{"--prepare", "a.wav", "--rate", "Fill"},
       "--rate 'Fill': whole samples per second, 1000 to 96000, or fill",
       true},
      {{"--info", "--normalize"}, "--normalize goes only with --prepare", false},
      {{"--hold-eq"}, "--hold-eq goes only with --prepare", false},
      {{"--gain", "3"}, "--gain goes only with --prepare", false},
      {{"--prepare", "a.wav", "--gain", "3", "--keep-level"},
       "--gain and --keep-level cannot be used together",
       false},
      {{"--prepare", "a.wav", "--normalize", "--gain=-3"},
       "--gain and --normalize cannot be used together",
       false},
      {{"--prepare", "a.wav", "--keep", "--norm"},
       "--keep-level and --normalize cannot be used together",
       false},
      // Of three level options, the pair first in the order --gain, --keep-level, --normalize.
      {{"--prepare", "a.wav", "--norm", "--keep", "--gain", "1"},
       "--gain and --keep-level cannot be used together",
       false},
      // A bad value wins over every conflict, the first in argument order over the others.
      {{"--info", "--gain", "3", "--rate", "x", "--chip", "1"},
       "--rate 'x': whole samples per second, 1000 to 96000, or fill",
       true},
      {{"--prepare", "a.wav", "--gain"}, "option '--gain' needs a number of dB", true},
      {{"--prepare", "a.wav", "--channel"},
       "option '--channel' needs a channel's number or 'mix'",
       true},
      {{"--low"}, "option '--low' needs the answer to give its prompt", true},
      {{"--high"}, "option '--high' needs the answer to give its prompt", true},
      {{"--low", "12abc"}, "--low '12abc': Redo from start", true},
      {{"--high", "1e39", "--info"}, "--high '1e39': Overflow", true},
      {{"--low", "1", "--info"}, "--low goes with a run, not with --info", false},
      {{"--chip"}, "option '--chip' needs the size of the EPROMs", true},
      {{"--bin", "--chip", "256K"},
       "--chip 256K: 256KiB (one 256 KiB image) or 27C256 (32 KiB)?",
       true},
      {{"--bin", "--chip", "4KiB"},
       "--chip '4KiB': a chip is 8KiB, 16KiB, 32KiB, 64KiB, 128KiB, 256KiB, 512KiB or 1MiB, or a "
       "part: 27C64 to 27C080, 27C801, 27C1001 to 27C4001, 28C64 to 28C040, 29C010, 29F010, "
       "29F040, 39SF010 to 39SF040",
       true},
      {{"--info", "--chip", "64KiB", "--bin"}, "--bin goes with a run, not with --info", false},
      {{"--preview", "--info"}, "--preview goes with a run, not with --info", false},
      {{"--pre", "x"}, "option '--pre' is ambiguous: it could be --prepare or --preview", true},
      {{"--gate", "-70"}, "--gate goes only with --prepare", false},
      {{"--prepare", "x", "--gate", "-95"},
       "--gate '-95': a threshold from -90 to -40 dBFS, decimals allowed, or off",
       true},
      {{"--prepare", "x", "--gate", "-39.9"},
       "--gate '-39.9': a threshold from -90 to -40 dBFS, decimals allowed, or off",
       true},
      {{"--prepare", "x", "--gate", "-60", "--gate", "-60"}, "--gate given twice", false},
      {{"--prepare", "x", "--gate", "off", "--gate", "-60"}, "--gate given twice", false},
      {{"--rc", "3000"}, "--rc goes only with --prepare", false},
      {{"--prepare", "x", "--rc", "299"},
       "--rc '299': the RC's corner in whole Hz, from 300 to 43200",
       true},
      {{"--prepare", "x", "--rc", "43201"},
       "--rc '43201': the RC's corner in whole Hz, from 300 to 43200",
       true},
      {{"--prepare", "x", "--rc", "3000.5"},
       "--rc '3000.5': the RC's corner in whole Hz, from 300 to 43200",
       true},
      {{"--prepare", "x", "--rc", "3000", "--rc", "3000"}, "--rc given twice", false},
      {{"--prepare", "x", "--rate", "8000", "--rc", "3601"},
       "--rc 3601 lies above 0.45 x 8000 Hz (3600 Hz)",
       false},
      {{"--prepare", "x", "--rc", "5000", "--rate", "11025"},
       "--rc 5000 lies above 0.45 x 11025 Hz (4961.25 Hz)",
       false},
      {{"--limit", "6"}, "--limit goes only with --prepare", false},
      {{"--prepare", "x", "--limit", "0.5"},
       "--limit '0.5': a number of dB from 1 to 12 into the limiter, decimals allowed",
       true},
      {{"--prepare", "x", "--limit", "12.5"},
       "--limit '12.5': a number of dB from 1 to 12 into the limiter, decimals allowed",
       true},
      {{"--prepare", "x", "--limit", "6", "--limit", "3"}, "--limit given twice", false},
      {{"--prepare", "x", "--limit", "6", "--keep-level"},
       "--limit and --keep-level cannot be used together",
       false},
      {{"--prepare", "x", "--gain", "3", "--limit", "6"},
       "--limit and --gain cannot be used together",
       false},
  };
  // Gains out of range or not plain decimals, and channels that name none.
  for (const char* gain : {"40.1", "-60.5", "+-3", "++3", "1e1", "nan", "inf", "3dB", "", "-"}) {
    SCOPED_TRACE(gain);
    // 40.1 and -60.5 lie just outside the range. The others are forms a C number parser might
    // take, such as 1e1, nan and inf, a doubled sign, a unit after the number, or no digits at
    // all.
    const CommandLine line = parse({"--prepare", "a.wav", "--gain", gain});
    // Only the beginning is compared, so the wording after the range may change without breaking
    // this test.
    EXPECT_TRUE(line.refusal.starts_with("tonerom: --gain '" + std::string(gain) +
                                         "': the gain is a number of dB from -60 to +40"))
        << line.refusal;
  }
  for (const char* channel : {"0", "-1", "two", "1.5", ""}) {
    SCOPED_TRACE(channel);
    // 0 is refused as typed although it is the stored value of "mix": channels count from 1, and
    // the mix has to be asked for by name.
    const CommandLine line = parse({"--prepare", "a.wav", "--channel", channel});
    EXPECT_TRUE(line.refusal.starts_with("tonerom: --channel '" + std::string(channel) +
                                         "': the channel is a number from 1"))
        << line.refusal;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(label(c.words));
    const CommandLine line = parse(c.words);
    // An empty first line marks the case that is not refused, -hx, where -h answers before the x
    // is looked at.
    if (c.first.empty()) {
      EXPECT_EQ(line.command, Command::Help);
      continue;
    }
    // Asserted, because the checks below would only report confusing differences in an empty
    // refusal.
    ASSERT_EQ(line.command, Command::Refused);
    const std::string first = "tonerom: " + c.first + "\n";
    EXPECT_EQ(line.refusal.substr(0, first.size()), first) << line.refusal;
    // Further lines may stand between the first and the last, as they do for a stray file name, so
    // the two ends are checked separately. Without the pointer to --help the refusal is exactly
    // one line.
    if (c.tryLine) {
      EXPECT_TRUE(line.refusal.ends_with(kTry)) << line.refusal;
    } else {
      EXPECT_EQ(line.refusal, first);
    }
  }
  // A file name given to a run points to the option that takes one; a second source, or a name
  // that looks like an option, gets no such hint.
  EXPECT_NE(parse({"song.wav"}).refusal.find("tonerom --prepare song.wav"), std::string::npos);
  // The suggested command quotes the name for the shell, so it can be pasted even when the name
  // holds a control byte. The line break in the expected text shows that nothing follows the name.
  EXPECT_NE(parse({"a\x1B.wav"}).refusal.find("tonerom --prepare 'a'$'\\033''.wav'\n"),
            std::string::npos);
  // The source is already given here, so the message names it; suggesting --prepare for b.wav
  // would lead to the next refusal.
  const std::string second = parse({"--prepare", "a.wav", "b.wav"}).refusal;
  EXPECT_NE(second.find("--prepare takes one sound file, here 'a.wav'"), std::string::npos);
  EXPECT_EQ(second.find("tonerom --prepare b.wav"), std::string::npos) << second;
  EXPECT_EQ(parse({"--", "--info"}).refusal.find("--prepare"), std::string::npos);
}

// The options of --help's Options part, as it shows them: "--rate HZ|fill", "-h, --help".
std::vector<std::string> optionsShown(const std::string& help) {
  std::vector<std::string> shown;
  // The 10 is the length of the searched text with both its line breaks, so reading starts at the
  // first line below the heading.
  std::istringstream lines(help.substr(help.find("\nOptions:\n") + 10));
  // The part ends at the first empty line or at the end of the text.
  for (std::string line; std::getline(lines, line) && line != "";) {
    // Lines that continue a description do not begin with two blanks and a dash, so they are
    // passed over.
    if (!line.starts_with("  -")) continue;
    // Drops the two leading blanks and stops at the next pair of blanks, where the description
    // begins. If there is none, find returns npos and the rest of the line is taken.
    shown.push_back(line.substr(2, line.find("  ", 2) - 2));
  }
  return shown;
}

// Lower case, blanks and brackets made single blanks and none around "|" (which roff's
// alternating fonts join without them): a synopsis as words.
std::string asWords(std::string_view text) {
  // The leading blank lets back() be called from the first character on, and gives the first word
  // a neighbour that holds can look at.
  std::string words = " ";
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '[' || c == ']';
    // A blank after another blank or after a bar is dropped, so "[--low N] [--high M]" becomes
    // "--low n --high m" with single blanks between the words.
    if (blank && (words.back() == ' ' || words.back() == '|')) continue;
    // Takes back the blank just before a bar, so "HZ | fill" and "HZ|fill" both become "hz|fill".
    // The size check protects the leading blank.
    if (c == '|' && words.back() == ' ' && words.size() > 1) words.pop_back();
    // tolower is defined for values of unsigned char and EOF, so a char that may be negative is
    // converted first.
    words += blank ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The closing blank gives the last word a neighbour too.
  return words + " ";
}

// Whether `words` holds `option` as words of its own, between blanks or "|".
bool holds(const std::string& words, std::string_view option) {
  // The option goes through the same conversion as the text, and the blanks added at both ends are
  // then cut off, leaving the bare words to search for.
  std::string wanted = asWords(option);
  wanted = wanted.substr(1, wanted.size() - 2);
  for (std::size_t at = words.find(wanted); at != std::string::npos;
       at = words.find(wanted, at + 1)) {
    // The match cannot be at index 0, since the text starts with a blank and the wanted words do
    // not; the closing blank makes the index after the match valid as well.
    const char before = words[at - 1];
    const char after = words[at + wanted.size()];
    // Without this check --chip would be found inside --chips. A match with other neighbours is
    // passed over, and the search goes on one character later.
    if ((before == ' ' || before == '|') && (after == ' ' || after == '|')) return true;
  }
  return false;
}

// The usage names every option of the Options part with its argument, as does the manual
// page's synopsis; one example follows it, and the details the manual page keeps are left out.
TEST(HelpText, TheSynopsesNameEveryOption) {
  const std::string help = helpText();
  // The usage is what stands before the first empty line.
  const std::string usage = asWords(help.substr(0, help.find("\n\n")));
  // The synopsis of the page, its roff taken away.
  const std::string page =
      testing::readFile(std::filesystem::path(TONEROM_SOURCE_DIR) / "doc/tonerom.1");
  const std::size_t from = page.find(".SH SYNOPSIS\n");
  // Cuts out the text between the two headings, so an option mentioned only in the page's
  // description does not count.
  std::istringstream roff(page.substr(from, page.find(".SH DESCRIPTION") - from));
  std::string plain;
  for (std::string line; std::getline(roff, line);) {
    // A line with a leading dot is a roff request. Its name is dropped and its arguments stay, as
    // font requests carry part of the synopsis; a request without arguments leaves nothing.
    if (line.starts_with(".")) {
      line = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' '));
    }
    // A font change is a backslash, an f and one letter, three characters in all. The search
    // starts again after each removal until none is left.
    for (std::size_t at = line.find("\\f"); at != std::string::npos; at = line.find("\\f")) {
      line.erase(at, 3);
    }
    // roff writes a literal dash as backslash and dash. Removing the backslash alone turns such a
    // pair into "-", so the names match those in the help text.
    for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-")) {
      line.erase(at, 1);
    }
    // Quotes group the arguments of a request and are not part of the text shown.
    std::erase(line, '"');
    plain += line + "\n";
  }
  const std::string synopsis = asWords(plain);
  const std::vector<std::string> shown = optionsShown(help);
  // Keeps the loop below from passing on an empty or cut list, should the format of the Options
  // part change.
  EXPECT_GE(shown.size(), 20U);
  // Taken by value, as the loop rewrites the option for the two comparisons.
  for (std::string option : shown) {
    if (option.starts_with("-h, ") || option.starts_with("-V, ")) {
      // "-h, --help" becomes "-h | --help", the way the usage writes two names of one option;
      // characters 2 and 3, the comma and the blank, are replaced.
      option = option.substr(0, 2) + " | " + option.substr(4);
    }
    EXPECT_TRUE(holds(usage, option)) << option;
    // For the page the long name is enough: five characters, "-h | ", are cut from the rewritten
    // form.
    if (option.starts_with("-h") || option.starts_with("-V")) option = option.substr(5);
    EXPECT_TRUE(holds(synopsis, option)) << option;
  }
  // The alternatives have to stand together and in this order, which finding each option by itself
  // would not show. The words are in lower case, though holds would convert them anyway.
  for (const char* choice : {"--rate hz|fill", "--keep-level | --gain db | --normalize"}) {
    EXPECT_TRUE(holds(usage, choice)) << choice;
    EXPECT_TRUE(holds(synopsis, choice)) << choice;
  }
  EXPECT_NE(help.find("\n\nExample: tonerom --prepare song.flac --bin --chip 27C512\n\n"),
            std::string::npos);
  // The same two details must be missing from the help and present in the page, so removing them
  // from both would fail too.
  EXPECT_EQ(help.find("file descriptors"), std::string::npos);
  EXPECT_EQ(help.find("groups of"), std::string::npos);
  EXPECT_NE(page.find("six file descriptors"), std::string::npos);
  EXPECT_NE(page.find("groups of up to 16"), std::string::npos);
}

TEST(HelpText, NamesEveryOptionWithinEightyColumns) {
  const std::string help = helpText();
  for (const char* option :
       {"--bin", "--hex", "--prepare SOURCE", "--rate HZ", "--normalize", "--force", "--info",
        "-h, --help", "-V, --version", "--keep-level", "--gain DB", "--channel N|mix", "--hold-eq",
        "--low N", "--high M", "--chip SIZE", "--preview"}) {
    // This search is case-sensitive, unlike the one through asWords, so the arguments' names must
    // be in capitals as written here.
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Each pass measures one line up to its line break and continues behind it, so the text has to
  // end with a line break. Length is counted in bytes, which equals columns as long as the help is
  // plain ASCII.
  for (std::size_t from = 0; from < help.size();) {
    const std::size_t end = help.find('\n', from);
    EXPECT_LE(end - from, 80U) << help.substr(from, end - from);
    from = end + 1;
  }
}

}  // namespace
}  // namespace tonerom
