// The command-line options through the built binary: what each answers, that none of them
// touches the directory, and that the answers --info suggests keep exactly the sound data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

// The options, with answers in standard input that a run would take, were the options ignored.
RunResult invoke(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                 RunOptions options = {}) {
  // Input, arguments and time limit are set here after the caller's options came in, so those
  // three are overwritten. What a caller can still choose are the other fields, such as outputTo
  // and environment.
  options.input = "1\r\n2\r\n";
  options.arguments = arguments;
  options.timeoutSeconds = 30;
  return runTonerom(directory, options);
}

// Names, kinds and contents of what the directory holds.
std::map<std::string, std::string> snapshot(const std::filesystem::path& directory) {
  // The map sorts by name, so two snapshots compare equal whatever order the directory iterator
  // returned the entries in.
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // symlink_status does not follow links, so a symbolic link is recorded as a link and not as
    // the file it leads to.
    const auto kind = entry.symlink_status().type();
    std::string text;
    // Regular files alone are read. Opening a FIFO that has no writer would block the test, so
    // other kinds are recorded by their type number.
    if (kind == std::filesystem::file_type::regular) {
      const std::string bytes = readFile(entry.path());
      // Size and hash stand in for the contents, which keeps the message of a failed comparison
      // short. The hash is compared within one process only, where std::hash gives equal results
      // for equal strings.
      text = "file of " + std::to_string(bytes.size()) + " bytes, hash " +
             std::to_string(std::hash<std::string>{}(bytes));
    } else {
      text = "kind " + std::to_string(static_cast<int>(kind));
    }
    entries[entry.path().filename().string()] = text;
  }
  return entries;
}

// RIFF numbers are little-endian, low byte first: 22050 is 0x5622 and is written as 22 56.
void append16(std::string& bytes, std::uint16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}

// The low half goes first, so the four bytes are little-endian as a whole.
void append32(std::string& bytes, std::uint32_t value) {
  append16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
  append16(bytes, static_cast<std::uint16_t>(value >> 16));
}

// The plain 44-byte header of PCM data, then the data.
std::string pcmWave(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
                    std::size_t dataSize) {
  // Bytes of one sample across all channels: 2 channels of 16 bits give 2 * 16 / 8 = 4, and 8-bit
  // mono gives 1.
  const auto blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  std::string bytes = "RIFF";
  // The RIFF size leaves out its own 8 bytes, the tag and the size field: 44 - 8 = 36 header bytes
  // plus the data, so 50000 data bytes give 50036.
  append32(bytes, static_cast<std::uint32_t>(36 + dataSize));
  bytes += "WAVEfmt ";
  // The fmt chunk of plain PCM has 16 bytes after its size field; the format tag 1 that follows
  // means PCM.
  append32(bytes, 16);
  append16(bytes, 1);
  append16(bytes, channels);
  append32(bytes, rate);
  // Bytes per second: 22050 Hz at 4 bytes per block is 88200.
  append32(bytes, rate * blockAlign);
  append16(bytes, blockAlign);
  append16(bytes, bits);
  bytes += "data";
  append32(bytes, static_cast<std::uint32_t>(dataSize));
  return bytes + distinctBytes(dataSize);
}

// The number after "<name> = " on the report's one line of that answer; nullopt otherwise.
std::optional<long> suggested(const std::string& report, const std::string& name) {
  // Stays empty until a line matches, so a report without this answer gives nullopt as well.
  std::optional<long> found;
  for (const std::string& line : linesOf(report)) {
    const std::size_t start = line.find_first_not_of(' ');
    // The 3 counts the characters of " = ". The match must begin at the first non-blank, so the
    // name in the middle of a sentence is not taken for the answer.
    if (start == std::string::npos || line.compare(start, name.size() + 3, name + " = ") != 0)
      continue;
    // A second matching line makes the answer ambiguous, and the caller's ASSERT_TRUE then fails
    // instead of testing whichever line came first.
    if (found) return std::nullopt;
    // stol stops at the first character that is no digit, so text after the number does no harm.
    found = std::stol(line.substr(start + name.size() + 3));
  }
  return found;
}

// Each warning as one text, its wrapped lines joined.
std::vector<std::string> warningsOf(const std::string& report) {
  std::vector<std::string> warnings;
  // Tells whether an indented line belongs to a warning. Any line that neither starts a warning
  // nor is indented by two blanks clears it, so indented lines later in the report are not joined
  // to an old warning.
  bool inWarning = false;
  for (const std::string& line : linesOf(report)) {
    if (line.starts_with("Warning:")) {
      warnings.push_back(line);
      inWarning = true;
    } else if (inWarning && line.starts_with("  ")) {
      // The indentation shrinks to one blank, so a phrase that was wrapped between two words can
      // be found as one piece.
      warnings.back() += " " + line.substr(line.find_first_not_of(' '));
    } else {
      inWarning = false;
    }
  }
  return warnings;
}

// The 131072 values of the sixteen listings by address, read from their "  DB " lines; -1 where
// no line gave one.
std::vector<int> listedValues(const TempDir& dir) {
  // -1 cannot be confused with a listed byte, 0 to 255, so an address without a line shows up as a
  // mismatch in the caller.
  std::vector<int> values(kPositions, -1);
  for (int block = 0; block < 16; ++block) {
    int lines = 0;
    for (const std::string& line : linesOf(dir.read(listingName(block)))) {
      if (!line.starts_with("  DB ")) continue;
      ++lines;
      // 16 fields of 3 characters with a comma between, then "; " and the address.
      const std::size_t tail = 5 + 16 * 4 - 1;
      // The prefix has 5 characters and the fields 16 * 4 - 1 = 63, as the last one has no comma,
      // so "; " must stand at offset 68.
      EXPECT_EQ(line.compare(tail, 2, "; "), 0) << listingName(block) << ": " << line;
      // At least one character must follow "; ", or stol would have no address to read and would
      // throw.
      if (line.size() < tail + 3) continue;
      const long address = std::stol(line.substr(tail + 2), nullptr, 16);
      EXPECT_EQ(address % 16, 0) << line;
      // A block covers 8192 addresses: 1FF0 is the last line of block 0 and 2000 the first of
      // block 1.
      EXPECT_EQ(address / 8192, block) << line;
      // The expectations above do not stop the function, so an address out of range has to be
      // skipped here before it is used as an index.
      if (address < 0 || address + 16 > kPositions) continue;
      for (int i = 0; i < 16; ++i) {
        // Field i begins 4 characters after the one before it: field 2 is at 5 + 8 = 13, with its
        // comma at 16.
        const std::size_t at = 5 + static_cast<std::size_t>(i) * 4;
        if (i < 15) {
          EXPECT_EQ(line[at + 3], ',') << line;
        }
        // The three characters are read as a decimal number; stoi passes over leading blanks, so
        // padded values read the same.
        values[static_cast<std::size_t>(address + i)] = std::stoi(line.substr(at, 3));
      }
    }
    // 512 lines of 16 values make the block's 8192 bytes. Together with the address checks this
    // notices lines that are missing or surplus.
    EXPECT_EQ(lines, 512) << listingName(block);
  }
  return values;
}

// Code points, as a terminal counts columns of text without escapes.
std::size_t codePoints(const std::string& line) {
  std::size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, and every other byte starts a code point. The
  // two bytes C3 A9 thus count as one, and a plain ASCII byte counts as one too.
  for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// --- Answers before anything else -----------------------------------------------------------

struct AnswerCase {
  std::vector<std::string> arguments;
  // The exit status expected: 0 for an answer, 2 for a refused command line, 1 where --info finds
  // no input.
  int status;
  std::vector<std::string> inStdout;  // none: standard output stays empty
  std::vector<std::string> inStderr;  // none: standard error stays empty
};

// Each case runs in its own empty directory and checks exit status, both output streams and the
// directory. An empty list of parts demands an empty stream, so text on the wrong stream fails as
// well.
TEST(OptionsBinary, AnswerWithoutTouchingTheDirectory) {
  const std::vector<AnswerCase> cases = {
      {{"--help"}, 0, {"Usage: tonerom", "--info", "man tonerom"}, {}},
      {{"-h"}, 0, {"Usage: tonerom", "--info", "man tonerom"}, {}},
      {{"--version"}, 0, {"tonerom 1.0.0\n"}, {}},
      {{"-V"}, 0, {"tonerom 1.0.0\n"}, {}},
      {{"--vers"}, 0, {"tonerom 1.0.0\n"}, {}},
      {{"mysample.wav"}, 2, {}, {"'mysample.wav'", "working.wav", "--prepare mysample.wav"}},
      {{"--info", "extra"}, 2, {}, {"'extra'"}},
      // --help answers at once, whatever follows.
      {{"--help", "--version"}, 0, {"Usage: tonerom"}, {}},
      {{"--help", "--bogus", "x"}, 0, {"Usage: tonerom"}, {}},
      {{"--h"}, 2, {}, {"'--h'", "--help", "--hex"}},
      {{"--info", "--prepare", "song.wav"}, 2, {}, {"--info and --prepare"}},
      {{"--info"}, 1, {}, {"working.wav"}},  // there is none
  };
  // The outputs are kept under their argument lists, so they can be compared with one another
  // after the loop.
  std::map<std::string, std::string> stdoutOf;
  for (const AnswerCase& c : cases) {
    std::string label;
    for (const std::string& argument : c.arguments) label += (label.empty() ? "" : " ") + argument;
    SCOPED_TRACE(label);
    TempDir dir;  // empty: a run would create working.wav and take the piped answers
    const auto before = snapshot(dir.path());
    const RunResult got = invoke(dir.path(), c.arguments);
    EXPECT_EQ(got.exit, (Exit{c.status, 0}));
    EXPECT_EQ(snapshot(dir.path()), before);
    if (c.inStdout.empty()) {
      EXPECT_EQ(got.output, "");
    }
    for (const std::string& part : c.inStdout) EXPECT_NE(got.output.find(part), std::string::npos);
    if (c.inStderr.empty()) {
      EXPECT_EQ(got.error, "");
    }
    for (const std::string& part : c.inStderr) EXPECT_NE(got.error.find(part), std::string::npos);
    stdoutOf[label] = got.output;
  }
  // The loop looks for parts only and would accept extra text around them; these comparisons cover
  // the whole output.
  EXPECT_EQ(stdoutOf["--version"], "tonerom 1.0.0\n");
  EXPECT_EQ(stdoutOf["-h"], stdoutOf["--help"]);
  // An option after --help must not add its own answer, so the text has to equal that of --help
  // alone.
  EXPECT_EQ(stdoutOf["--help --version"], stdoutOf["--help"]);
}

TEST(OptionsBinary, TextThatStandardOutputDoesNotTakeFails) {
  for (const std::string option : {"--help", "--version", "--info"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    // --info needs an input to have a report to write. Without one it would fail for that reason,
    // and the write error would not be reached.
    if (option == "--info") dir.write("working.wav", pcmWave(1, 8, 22050, 1000));
    RunOptions call;
    // Linux's /dev/full fails every write with ENOSPC, which is where the expected message comes
    // from. Output is buffered as a rule, so the error may appear only when the text is flushed.
    call.outputTo = "/dev/full";
    const RunResult got = invoke(dir.path(), {option}, call);
    EXPECT_EQ(got.exit, (Exit{1, 0}));
    EXPECT_EQ(got.error, "tonerom: write error: No space left on device\n");
    // The input of --info is the one entry allowed; the other two options must leave the directory
    // empty.
    EXPECT_EQ(snapshot(dir.path()).size(), option == "--info" ? 1U : 0U);
  }
}

// Opening a FIFO without a writer for reading normally blocks, so a tool that opened its input
// before looking at its kind could hang here instead of failing with status 1.
TEST(OptionsBinary, InfoRefusesAnInputThatIsNotARegularFile) {
  const std::vector<std::pair<std::string, std::function<void(const TempDir&)>>> inputs = {
      {"FIFO",
       [](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir / "working.wav").c_str(), 0644), 0); }},
      {"directory",
       [](const TempDir& dir) { std::filesystem::create_directory(dir / "working.wav"); }},
  };
  for (const auto& [kind, make] : inputs) {
    SCOPED_TRACE(kind);
    TempDir dir;
    make(dir);
    const auto before = snapshot(dir.path());
    const RunResult got = invoke(dir.path(), {"--info"});
    EXPECT_EQ(got.exit, (Exit{1, 0}));
    EXPECT_EQ(got.output, "");
    EXPECT_NE(got.error.find("working.wav"), std::string::npos) << got.error;
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// --- The suggested answers ------------------------------------------------------------------

struct InfoCase {
  std::string name;
  std::string bytes;
  // The answers expected as low and high. Positions count from 1 and both ends are kept.
  long low;
  long high;
  std::vector<std::string> inReport;
  std::vector<std::string> inWarnings;  // none: no warning at all
};

// After a 44-byte header the first sound byte is at position 45, and 50000 bytes of data end at 44
// + 50000 = 50044. The suggestions are then given to a real run, and the listings show which bytes
// it kept.
TEST(OptionsBinary, InfoSuggestsAnswersThatKeepExactlyTheSoundData) {
  const std::string raw = distinctBytes(5000);
  const std::vector<InfoCase> cases = {
      {"8-bit mono", pcmWave(1, 8, 22050, 50000), 45, 50044, {"8-bit", "mono", "22050"}, {}},
      {"16-bit stereo",
       pcmWave(2, 16, 22050, 40000),
       45,
       40044,
       {"16-bit", "stereo"},
       {"8-bit unsigned mono"}},
      {"raw", raw, 1, 5000, {"5000 bytes"}, {}},
      // 200044 - 131072 bytes are cut
      {"past the end", pcmWave(1, 8, 22050, 200000), 45, 131072, {}, {"131072", "68972", "cut"}},
  };
  // The raw case needs bytes that do not begin like a WAVE file, or it would test the header's
  // path instead.
  ASSERT_NE(raw.substr(0, 4), "RIFF");
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("working.wav", c.bytes);
    const auto before = snapshot(dir.path());
    const RunResult info = invoke(dir.path(), {"--info"});
    ASSERT_EQ(info.exit, (Exit{0, 0})) << info.error;
    EXPECT_EQ(info.error, "");
    // This has to come before the run further down, which does write files into the directory.
    EXPECT_EQ(snapshot(dir.path()), before);
    for (const std::string& part : c.inReport)
      EXPECT_NE(info.output.find(part), std::string::npos) << part << "\n" << info.output;

    // All warnings go into one text, so a part may be found in any of them and the order of the
    // warnings does not matter.
    std::string warnings;
    for (const std::string& warning : warningsOf(info.output)) warnings += warning + "\n";
    if (c.inWarnings.empty()) {
      EXPECT_EQ(warnings, "");
    }
    for (const std::string& part : c.inWarnings)
      EXPECT_NE(warnings.find(part), std::string::npos) << part << "\n" << info.output;

    const auto low = suggested(info.output, "low");
    const auto high = suggested(info.output, "high");
    // Both answers are dereferenced below, so a report that lacks one or gives it twice must end
    // the test here.
    ASSERT_TRUE(low && high) << info.output;
    EXPECT_EQ(*low, c.low);
    EXPECT_EQ(*high, c.high);

    // The suggestions are piped in as a person would type them, low first, each ended by CR LF.
    const RunResult run =
        runTonerom(dir.path(), std::to_string(*low) + "\r\n" + std::to_string(*high) + "\r\n");
    ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;
    const std::vector<int> listed = listedValues(dir);
    // Positions start at 1 and the listed addresses at 0, hence the position - 1 below. Bytes
    // outside low to high must be 128, the middle value of unsigned 8-bit sound and so silence. In
    // the raw case positions 1 to 5000 hold the file and 5001 onwards hold 128.
    for (long position = 1; position <= kPositions; ++position) {
      const bool kept = position >= *low && position <= *high;
      const int expected =
          kept ? static_cast<unsigned char>(c.bytes.at(static_cast<std::size_t>(position - 1)))
               : 128;
      const int actual = listed[static_cast<std::size_t>(position - 1)];
      if (actual != expected) {
        ADD_FAILURE() << "position " << position << " lists " << actual << ", not " << expected;
        // One wrong position is enough: an offset by one byte would otherwise report almost all of
        // the 131072 positions.
        break;
      }
    }
  }
}

// --- The overview ---------------------------------------------------------------------------

TEST(OptionsBinary, InfoOverviewFitsEveryLocale) {
  TempDir dir;
  dir.write("working.wav", pcmWave(1, 8, 22050, 50000));
  const auto before = snapshot(dir.path());
  for (const std::string locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    RunOptions call;
    // LC_ALL takes precedence over the other locale variables, so the case does not depend on the
    // locale of whoever runs the test. TERM names a terminal with colours, so it gives no reason
    // of its own to leave them out.
    call.environment = {"LC_ALL=" + locale, "TERM=xterm-256color"};
    const RunResult info = invoke(dir.path(), {"--info"}, call);
    ASSERT_EQ(info.exit, (Exit{0, 0})) << info.error;
    EXPECT_EQ(info.output.find('\x1b'), std::string::npos);  // not a terminal: no colour
    // The C locale promises no more than ASCII, so a line-drawing or block character from UTF-8
    // must not appear in it.
    if (locale == "C") {
      for (const char c : info.output)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << info.output;
    }
    std::vector<std::string> rows;
    for (const std::string& line : linesOf(info.output)) {
      // Counted in code points, because a UTF-8 character of three bytes still takes one column
      // and a byte count would refuse lines that fit.
      EXPECT_LE(codePoints(line), 80u) << line;
      if (line.find(".asm") != std::string::npos) rows.push_back(line);
    }
    // The loop below indexes rows by block, so their number is asserted first. It also demands the
    // blocks in ascending order.
    ASSERT_EQ(rows.size(), 16u) << info.output;
    for (int block = 0; block < 16; ++block)
      EXPECT_NE(rows[static_cast<std::size_t>(block)].find(listingName(block)), std::string::npos)
          << rows[static_cast<std::size_t>(block)];
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
}  // namespace tonerom::testing
