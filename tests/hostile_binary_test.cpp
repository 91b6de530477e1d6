// Hostile surroundings against the built binary: listing names that are links, standard
// descriptors closed or non-blocking, a second run in the same directory, a file-size limit
// whose signal is not ignored, an input that is a FIFO, signals that end, stop or resize a
// prompt, keys typed ahead under a real shell, a printable erase character and dumb terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_output.h"
#include "support/host.h"
#include "support/pseudo_terminal.h"
#include "support/run_binary.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kOverwriteShape = "\x1b[4 q";
const std::string kTerminalShape = "\x1b[0 q";

std::string listingName(int index) {
  return "blck_" + std::string(1, "0123456789ABCDEF"[index]) + ".asm";
}

const std::string& randomInput() {
  static const std::string bytes = [] {
    std::mt19937 random(20260101);
    std::string b(kPositions, '\0');
    for (char& c : b) c = static_cast<char>(random() & 0xFF);
    return b;
  }();
  return bytes;
}

// Answers first, so that a run that took the input for its standard input would go on to
// write listings.
const std::string& inputThatAnswers() {
  static const std::string bytes = kAnswers + randomInput().substr(kAnswers.size());
  return bytes;
}

// The listing of one block: kept positions show the input (0 past its end), the others 128.
std::string listingOf(const std::string& input, int block, int low = 1, int high = kPositions) {
  std::vector<int> values(kPositions, 128);
  for (int position = low; position <= high; ++position) {
    const auto at = static_cast<std::size_t>(position - 1);
    values[at] = at < input.size() ? static_cast<unsigned char>(input[at]) : 0;
  }
  return expectedListing(values, block);
}

// Any control sequences, as a redraw may put them between the texts it shows.
const std::string kAnySequences = "(?:\x1b\\[[0-9;? ]*[@-~])*";

// The prompt and the answer drawn again, from the start of a new row.
std::regex drawnOnANewRow(const std::string& prompt, const std::string& answer) {
  return std::regex("\r\n" + kAnySequences + quoted(prompt) + kAnySequences + quoted(answer));
}

bool isLeftAsRegularFile(const fs::path& path) {
  struct stat found {};
  return ::lstat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode) && found.st_nlink == 1;
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// The blocks before `complete` whole, each a regular file of its own; the next one `partial`
// bytes of its listing, or absent.
void expectListings(const fs::path& dir, const std::string& input, int complete,
                    std::optional<std::size_t> partial, int low = 1, int high = kPositions,
                    const std::set<std::string>& notListings = {}) {
  for (int block = 0; block < complete; ++block) {
    if (notListings.contains(listingName(block))) continue;
    const fs::path path = dir / listingName(block);
    EXPECT_TRUE(isLeftAsRegularFile(path)) << path << " is not a regular file of one link";
    EXPECT_TRUE(readFile(path) == listingOf(input, block, low, high)) << path << " is wrong";
  }
  for (int block = complete; block < 16; ++block) {
    if (notListings.contains(listingName(block))) continue;
    const fs::path path = dir / listingName(block);
    if (block == complete && partial) {
      ASSERT_TRUE(isLeftAsRegularFile(path)) << path;
      EXPECT_EQ(readFile(path), listingOf(input, block, low, high).substr(0, *partial)) << path;
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " was created";
    }
  }
}

void limitFileSizeWithItsSignal(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: only the tool may choose to ignore it
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The signals that dump core would leave a core file behind for nothing.
void withoutCoreFiles() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

// The tool's terminal opened again from outside, as a shell or a window resizing it would.
class TerminalOf {
 public:
  explicit TerminalOf(pid_t pid)
      : fd_(::open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDWR | O_NOCTTY)) {}
  ~TerminalOf() {
    if (fd_ >= 0) ::close(fd_);
  }
  TerminalOf(const TerminalOf&) = delete;
  TerminalOf& operator=(const TerminalOf&) = delete;
  bool set(const termios& settings) { return ::tcsetattr(fd_, TCSANOW, &settings) == 0; }
  bool resize(unsigned short columns, unsigned short rows) {
    const winsize size{rows, columns, 0, 0};
    return ::ioctl(fd_, TIOCSWINSZ, &size) == 0;
  }

 private:
  int fd_;
};

bool isRaw(const termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO)) == 0 && (settings.c_iflag & ICRNL) == 0;
}

// Until the child stops or ends; its wait status, or nullopt on timeout.
std::optional<int> waitForStop(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WUNTRACED | WNOHANG) == pid) return status;
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

void answerAtTerminal(PseudoTerminal& terminal, const std::string& low, const std::string& high) {
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type(low + "\r");
  ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
  terminal.type(high + "\r");
}

// With standard output in a file the prompts go there, and the screen shows only the editing:
// each answer is typed once the screen shows something.
void answerWithPromptsElsewhere(PseudoTerminal& terminal, const std::string& low,
                                const std::string& high) {
  ASSERT_TRUE(terminal.waitUntil([](const std::string& screen) { return !screen.empty(); }));
  terminal.type(low + "\r");
  ASSERT_TRUE(terminal.waitFor(low)) << terminal.screen();
  terminal.type(high + "\r");
}

// A run at a terminal of its own (TERM=xterm unless the options name another), with the
// terminal's settings as the run found them, to be held against what it leaves.
class TerminalSession : public PseudoTerminal {
 public:
  explicit TerminalSession(const fs::path& dir, const TerminalOptions& options = {})
      : PseudoTerminal(dir, options) {}

  // Waits for the end of the run, which must be `expected`; false, with the screen shown, when
  // it has not ended.
  bool ended(const Exit& expected) {
    const auto exit = wait();
    if (!exit) {
      ADD_FAILURE() << "the run has not ended:\n" << screen();
      return false;
    }
    EXPECT_EQ(*exit, expected);
    return true;
  }
  // The run ended with `expected` and left the terminal's settings as it found them.
  void expectEnd(const Exit& expected) {
    if (ended(expected)) {
      EXPECT_TRUE(leftAsFound());
    }
  }
  bool leftAsFound() const { return sameSettings(settings(), before); }

  termios before = initialTerminalSettings();
};

// Where a case runs: the run's directory, and another one for what must stay out of it.
struct Scene {
  TempDir dir;
  TempDir elsewhere;
  std::string input = randomInput();      // the input's bytes as prepared
  std::string inputName = "working.wav";  // the name that holds them
  std::uint64_t inputLinks = 1;
  bool inputIsFifo = false;
  std::optional<fs::path> other;  // a file the run must leave as it was
  std::string otherBytes = "the other file's own bytes\n";
  std::set<std::string> extraNames;  // in the run's directory besides the input and listings
  // Listing names that hold something else (the input, a transcript): the case checks them.
  std::set<std::string> notListings;
  // Standard output or error on a file of the run's directory, by the name and what it must
  // hold afterwards; the piped transcript is then empty.
  std::optional<std::string> outputName;
  std::optional<std::string> errorName;
  std::string outputBefore;           // what the output file held before the run (appended to)
  std::optional<std::string> errors;  // standard error, when the case knows what it holds
  std::function<void()> inChild;
  std::function<void(const Scene&)> check;  // what else the case must leave

  Scene() { dir.write("working.wav", input); }
  void useInput(const std::string& bytes) {
    input = bytes;
    dir.write(inputName, input);
  }
  // The input's bytes under `name`, and "working.wav" a symbolic link to it.
  void inputBehindLink(const std::string& name) {
    fs::remove(dir / "working.wav");
    inputName = name;
    dir.write(name, input);
    fs::create_symlink(name, dir / "working.wav");
    notListings.insert(name);
  }
  // Standard error to a file of its own, which must hold `text` afterwards.
  void captureErrors(std::string text) {
    errors = std::move(text);
    std::function<void()> before = inChild;
    inChild = [path = (elsewhere / "stderr").string(), before] {
      const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(file, 2);
      ::close(file);
      if (before) before();
    };
  }
  void makeOther() {
    other = elsewhere / "other";
    writeFile(*other, otherBytes);
  }
  // Standard output (fd 1) or error (fd 2) opened on `name` in the run's directory, appending
  // or emptying it as the shell's >> or > would.
  void redirect(int fd, const std::string& name, bool append) {
    (fd == 1 ? outputName : errorName) = name;
    if (name != inputName) notListings.insert(name);
    if (fd == 1 && append && fs::exists(dir / name)) outputBefore = dir.read(name);
    std::function<void()> before = inChild;
    inChild = [fd, path = (dir / name).string(), append, before] {
      const int file =
          ::open(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
      ::dup2(file, fd);
      ::close(file);
      if (before) before();
    };
  }
};

struct HostileCase {
  const char* name;
  std::function<void(Scene&)> prepare;
  int status = 0;
  std::string before = kPromptTranscript;  // the transcript before progress lines and report
  int complete = 16;                       // whole listings, and as many progress lines
  std::optional<std::size_t> partial{};    // the bytes of the next listing, when it exists
  const char* report = nullptr;
  bool atTerminal = true;          // also answered at a terminal
  std::string answers = kAnswers;  // piped in
  bool prompted = true;            // the run gets as far as its prompts
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

std::string caseName(const ::testing::TestParamInfo<HostileCase>& info) {
  return info.param.name;
}

const std::vector<HostileCase>& hostileCases() {
  static const std::vector<HostileCase> cases = {
      // Listing names that lead to other files: those keep their bytes, and each name becomes
      // a file of its own.
      {.name = "ListingIsASymlinkToTheInput",
       .prepare = [](Scene& s) { fs::create_symlink("working.wav", s.dir / "blck_5.asm"); }},
      {.name = "ListingIsAHardLinkToTheInput",
       .prepare =
           [](Scene& s) { fs::create_hard_link(s.dir / "working.wav", s.dir / "blck_5.asm"); }},
      {.name = "ListingIsASymlinkToAnotherFile",
       .prepare =
           [](Scene& s) {
             s.makeOther();
             fs::create_symlink(*s.other, s.dir / "blck_0.asm");
           }},
      {.name = "ListingIsAHardLinkToAnotherFile",
       .prepare =
           [](Scene& s) {
             s.makeOther();
             fs::create_hard_link(*s.other, s.dir / "blck_0.asm");
           }},
      // Following the link would create the target: its directory is there.
      {.name = "ListingIsADanglingSymlink",
       .prepare =
           [](Scene& s) {
             fs::create_directory(s.dir / "elsewhere");
             fs::create_symlink("elsewhere/target", s.dir / "blck_0.asm");
             s.extraNames = {"elsewhere"};
             s.check = [](const Scene& scene) {
               EXPECT_TRUE(fs::is_empty(scene.dir / "elsewhere")) << "the link was followed";
             };
           }},

      // Closed standard descriptors: a file the run opens must never take their place.
      {.name = "StandardInputClosed",
       .prepare =
           [](Scene& s) {
             s.useInput(inputThatAnswers());
             s.inChild = [] { ::close(0); };
           },
       .status = 1,
       .before = "low = ",
       .complete = 0,
       .report = "Input past end of file",
       .atTerminal = false},
      {.name = "StandardInputAndOutputClosed",
       .prepare =
           [](Scene& s) {
             s.useInput(inputThatAnswers());
             s.inChild = [errors = (s.elsewhere / "stderr").string()] {
               const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
               ::dup2(fd, 2);
               ::close(fd);
               ::close(0);
               ::close(1);
             };
           },
       .status = 1,
       .before = "",
       .complete = 0,
       .atTerminal = false},

      // A FIFO opens without a writer, but has no positions to read from.
      {.name = "InputIsAFifoWithoutWriter",
       .prepare =
           [](Scene& s) {
             fs::remove(s.dir / "working.wav");
             ASSERT_EQ(::mkfifo((s.dir / "working.wav").c_str(), 0644), 0);
             s.inputIsFifo = true;
           },
       .status = 1,
       .complete = 0,
       .partial = 13,
       .report = "Bad record number"},

      // 20 KiB, a multiple of the write buffer: the write that would pass it is refused whole.
      {.name = "FileSizeLimitWithItsSignalAtDefault",
       .prepare = [](Scene& s) { s.inChild = [] { limitFileSizeWithItsSignal(20 * 1024); }; },
       .status = 1,
       .complete = 0,
       .partial = 20 * 1024,
       .report = "Disk full"},

      // The input behind a symbolic link from a listing's name: that listing is refused, and
      // the input keeps its name and every byte, whatever else links to it.
      {.name = "InputIsAListingBehindASymlink",
       .prepare = [](Scene& s) { s.inputBehindLink("blck_5.asm"); },
       .status = 1,
       .complete = 5,
       .report = "Permission denied"},
      {.name = "InputIsAListingBehindASymlinkWithASecondName",
       .prepare =
           [](Scene& s) {
             s.inputBehindLink("blck_5.asm");
             fs::create_hard_link(s.dir / "blck_5.asm", s.elsewhere / "second");
             s.inputLinks = 2;
           },
       .status = 1,
       .complete = 5,
       .report = "Permission denied"},

      // Standard output or error on a listing or on the input: neither is written over, and no
      // run reports success with a listing that its transcript overwrote.
      {.name = "StandardOutputIsAListing",
       .prepare = [](Scene& s) { s.redirect(1, "blck_3.asm", false); },
       .status = 1,
       .complete = 3,
       .report = "Permission denied",
       .atTerminal = false},
      {.name = "StandardOutputAppendsToAListing",
       .prepare =
           [](Scene& s) {
             s.dir.write("blck_3.asm", "  ORG 0000H\r\n  END\r\n");
             s.redirect(1, "blck_3.asm", true);
           },
       .status = 1,
       .complete = 3,
       .report = "Permission denied",
       .atTerminal = false},
      {.name = "StandardOutputAppendsToTheInput",
       .prepare =
           [](Scene& s) {
             s.redirect(1, "working.wav", true);
             s.captureErrors("tonerom: working.wav: standard output is this file\n");
           },
       .status = 1,
       .complete = 0,
       .atTerminal = false,
       .prompted = false},
      {.name = "StandardErrorAppendsToTheInput",
       .prepare = [](Scene& s) { s.redirect(2, "working.wav", true); },
       .status = 1,
       .complete = 0,
       .prompted = false},
      {.name = "StandardErrorIsAListing",
       .prepare =
           [](Scene& s) {
             s.redirect(2, "blck_2.asm", false);
             // The file keeps what standard error was given: the reason, no listing.
             s.check = [](const Scene& scene) {
               EXPECT_EQ(scene.dir.read("blck_2.asm"),
                         "tonerom: blck_2.asm: standard error is this file; not written over\n");
             };
           },
       .status = 1,
       .complete = 2,
       .report = "Permission denied"},

      // Tight limits: no large buffer on the stack; six descriptors for a whole run (0 to 2,
      // the directory's lock, the input, one listing), and at five no listing.
      {.name = "StackOf64KiB",
       .prepare =
           [](Scene& s) {
             s.inChild = [] {
               const rlimit limit{64 * 1024, 64 * 1024};
               ::setrlimit(RLIMIT_STACK, &limit);
             };
           }},
      {.name = "SixDescriptors",
       .prepare = [](Scene& s) { s.inChild = [] { limitOpenFiles(6); }; }},
      {.name = "FiveDescriptors",
       .prepare = [](Scene& s) { s.inChild = [] { limitOpenFiles(5); }; },
       .status = 1,
       .complete = 0,
       .report = "Too many files"},

      // Bytes that arrive together are taken in groups of 16, and one that would make the
      // answer longer than 255 characters is refused whole with one bell: "59" is not taken.
      {.name = "GroupThatWouldOverflowTheAnswerIsRefusedWhole",
       .prepare = [](Scene&) {},
       .before = "low = \a" + std::string(240, ' ') + "\r\nhigh = 131072\r\n",
       .atTerminal = false,
       .answers = std::string(254, ' ') + "59\n131072\n"},
  };
  return cases;
}

// What the run wrote to standard output: the piped transcript, or the part of the file it was
// redirected to that the run added.
std::string transcriptOf(const Scene& scene, const RunResult& run) {
  if (!scene.outputName) return run.output;
  EXPECT_EQ(run.output, "");
  const std::string file = scene.dir.read(*scene.outputName);
  EXPECT_TRUE(file.starts_with(scene.outputBefore)) << "the file's old bytes were lost";
  return file.substr(std::min(scene.outputBefore.size(), file.size()));
}

void expectSceneAfter(const HostileCase& c, const Scene& scene) {
  const fs::path input = scene.dir / scene.inputName;
  if (scene.inputIsFifo) {
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(input)));
  } else {
    struct stat found {};
    ASSERT_EQ(::lstat(input.c_str(), &found), 0) << "the input's name is gone";
    EXPECT_TRUE(S_ISREG(found.st_mode) && found.st_nlink == scene.inputLinks)
        << "the input is no longer a regular file of " << scene.inputLinks << " links";
    EXPECT_TRUE(readFile(input) == scene.input) << "the input was changed";
  }
  if (scene.inputName != "working.wav") {
    EXPECT_EQ(fs::read_symlink(scene.dir / "working.wav"), scene.inputName);
  }
  if (scene.other) {
    EXPECT_TRUE(isLeftAsRegularFile(*scene.other)) << "the other file still has a second link";
    EXPECT_EQ(readFile(*scene.other), scene.otherBytes);
  }
  if (scene.errors) {
    EXPECT_EQ(readFile(scene.elsewhere / "stderr"), *scene.errors);
  }
  expectListings(scene.dir.path(), scene.input, c.complete, c.partial, 1, kPositions,
                 scene.notListings);
  std::set<std::string> expected = scene.extraNames;
  expected.insert("working.wav");
  expected.insert(scene.notListings.begin(), scene.notListings.end());
  for (int block = 0; block < c.complete + (c.partial ? 1 : 0); ++block) {
    expected.insert(listingName(block));
  }
  EXPECT_EQ(namesIn(scene.dir.path()), expected);
  if (scene.check) scene.check(scene);
}

class HostilePiped : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePiped, StatusTranscriptAndFiles) {
  const HostileCase& c = GetParam();
  Scene scene;
  c.prepare(scene);
  if (HasFatalFailure()) return;
  RunOptions options;
  options.input = c.answers;
  options.inChild = scene.inChild;
  const RunResult run = runTonerom(scene.dir.path(), options);

  EXPECT_EQ(run.exit, (Exit{c.status, 0}));
  const std::string transcript = transcriptOf(scene, run);
  const std::string pattern = c.prompted ? quoted(c.before + progressLines(1, c.complete)) +
                                               (c.report ? reportPattern(c.report) : std::string())
                                         : std::string();
  EXPECT_TRUE(std::regex_match(transcript, std::regex(pattern))) << transcript;
  expectSceneAfter(c, scene);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostilePiped, ::testing::ValuesIn(hostileCases()), caseName);

class HostileAtTerminal : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileAtTerminal, StatusScreenFilesAndTheTerminalAsFound) {
  const HostileCase& c = GetParam();
  Scene scene;
  c.prepare(scene);
  if (HasFatalFailure()) return;
  TerminalOptions options;
  options.inChild = scene.inChild;
  TerminalSession terminal(scene.dir.path(), options);
  if (c.prompted) answerAtTerminal(terminal, "1", "131072");
  if (HasFatalFailure()) return;
  if (c.report) {
    ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
    ASSERT_TRUE(waitUntilReading(terminal.pid()));
    terminal.type("k");
  }
  terminal.expectEnd({c.status, 0});
  if (c.prompted) {
    const std::string ending =
        quoted(progressLines(1, c.complete)) +
        (c.report ? reportPattern(c.report) + quoted("\r\n" + kKeyPrompt + "\r\n") : "") + "$";
    EXPECT_TRUE(std::regex_search(beforeToldLines(terminal.screen()), std::regex(ending)))
        << terminal.screen();
  } else {
    EXPECT_EQ(beforeToldLines(terminal.screen()), "");
  }
  expectSceneAfter(c, scene);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileAtTerminal, ::testing::ValuesIn([] {
                           std::vector<HostileCase> chosen;
                           for (const HostileCase& c : hostileCases()) {
                             if (c.atTerminal) chosen.push_back(c);
                           }
                           return chosen;
                         }()),
                         caseName);

// One run per directory: while a first run waits at "low = ", a second one in the same
// directory ends before its first prompt and touches nothing, also after the input was
// replaced by a rename, and creates no input where the first one's was removed; a run
// elsewhere on the same input collides with nothing and runs.
struct SecondRunCase {
  const char* name;
  // Prepares the second run while the first waits in `first`; returns the second's directory.
  std::function<fs::path(const TempDir& first, const TempDir& other)> prepare;
  bool refused;
};

void PrintTo(const SecondRunCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string& replacingInput() {
  static const std::string bytes = distinctBytes(kPositions);
  return bytes;
}

class HostileRuns : public ::testing::TestWithParam<SecondRunCase> {};

TEST_P(HostileRuns, SecondRunWhileTheFirstWaits) {
  const SecondRunCase& c = GetParam();
  TempDir dir;
  TempDir other;
  dir.write("working.wav", randomInput());
  TerminalSession first(dir.path());
  ASSERT_TRUE(first.waitFor("low = ")) << first.screen();

  const fs::path secondDir = c.prepare(dir, other);
  const std::set<std::string> namesBefore = namesIn(secondDir);
  const bool inputThere = fs::exists(secondDir / "working.wav");
  const std::string secondInput = inputThere ? readFile(secondDir / "working.wav") : "";
  const RunResult second = runTonerom(secondDir, kAnswers);
  if (c.refused) {
    EXPECT_EQ(second.exit, (Exit{1, 0}));
    EXPECT_TRUE(std::regex_match(second.output, std::regex(reportPattern("Permission denied"))))
        << second.output;
    EXPECT_EQ(second.error, "tonerom: another run of tonerom works in this directory\n");
    EXPECT_EQ(namesIn(secondDir), namesBefore);
  } else {
    EXPECT_EQ(second.exit, (Exit{0, 0}));
    EXPECT_EQ(second.output, kPromptTranscript + progressLines(1, 16));
    expectListings(secondDir, secondInput, 16, std::nullopt);
  }
  EXPECT_EQ(fs::exists(secondDir / "working.wav"), inputThere);
  if (inputThere) {
    EXPECT_TRUE(readFile(secondDir / "working.wav") == secondInput);
  }

  answerAtTerminal(first, "1", "131072");
  first.expectEnd({0, 0});
  EXPECT_TRUE(first.screen().ends_with(progressLines(1, 16))) << first.screen();
  // The first run reads the input it opened, whatever now has its name.
  expectListings(dir.path(), randomInput(), 16, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileRuns,
    ::testing::Values(
        SecondRunCase{"SameDirectory",
                      [](const TempDir& first, const TempDir&) { return first.path(); }, true},
        // As mv and editors replace a file: the new input is another file.
        SecondRunCase{"SameDirectoryAfterTheInputWasReplacedByARename",
                      [](const TempDir& first, const TempDir&) {
                        first.write(".working.wav.new", replacingInput());
                        fs::rename(first / ".working.wav.new", first / "working.wav");
                        return first.path();
                      },
                      true},
        SecondRunCase{"SameDirectoryAfterTheInputWasRemoved",
                      [](const TempDir& first, const TempDir&) {
                        fs::remove(first / "working.wav");
                        return first.path();
                      },
                      true},
        SecondRunCase{"AnotherDirectoryWhoseInputLinksToTheFirstOnes",
                      [](const TempDir& first, const TempDir& other) {
                        fs::create_symlink(first / "working.wav", other / "working.wav");
                        return other.path();
                      },
                      false}),
    [](const ::testing::TestParamInfo<SecondRunCase>& info) {
      return std::string(info.param.name);
    });

// With the keyboard as input and standard output a file, the editing is shown on the terminal
// through a descriptor of its own, open only while the prompts use it: six are enough.
TEST(HostileLimits, SixDescriptorsWithTheKeyboardAsInputAndTheTranscriptToAFile) {
  TempDir dir;
  TempDir elsewhere;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.outputFile = elsewhere / "transcript";
  options.inChild = [] { limitOpenFiles(6); };
  TerminalSession terminal(dir.path(), options);
  answerWithPromptsElsewhere(terminal, "1", "131072");
  if (HasFatalFailure()) return;
  terminal.expectEnd({0, 0});
  EXPECT_EQ(readFile(elsewhere / "transcript"), kPromptTranscript + progressLines(1, 16));
  expectListings(dir.path(), randomInput(), 16, std::nullopt);
}

// With the keyboard as input and standard output on a listing, the listing is refused as
// piped: the transcript stays whole in it, and the editing was shown on the terminal only.
TEST(HostileOutput, StandardOutputOnAListingWithTheKeyboardAsInput) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.outputFile = dir / "blck_3.asm";
  TerminalSession terminal(dir.path(), options);
  answerWithPromptsElsewhere(terminal, "1", "131072");
  if (HasFatalFailure()) return;
  terminal.expectEnd({1, 0});
  EXPECT_TRUE(std::regex_match(dir.read("blck_3.asm"),
                               std::regex(quoted(kPromptTranscript + progressLines(1, 3)) +
                                          reportPattern("Permission denied"))))
      << dir.read("blck_3.asm");
  EXPECT_EQ(terminal.screen().find(kKeyPrompt), std::string::npos) << terminal.screen();
  expectListings(dir.path(), randomInput(), 3, std::nullopt, 1, kPositions, {"blck_3.asm"});
  EXPECT_TRUE(dir.read("working.wav") == randomInput());
}

// --info walks every chunk within the positions a run converts: 10000 empty chunks before the
// data chunk do not hide it.
TEST(HostileInput, InfoFindsTheDataChunkAfterTenThousandEmptyChunks) {
  TempDir dir;
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  std::string body = "WAVEfmt " + le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(8000) +
                     le32(8000) + std::string("\x01\x00\x08\x00", 4);
  for (int i = 0; i < 10000; ++i) body += "junk" + le32(0);
  body += "data" + le32(30000) + std::string(30000, '\x90');
  dir.write("working.wav", "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body);
  RunOptions options;
  options.prefix = {"/bin/sh", "-c", "exec \"$0\" --info"};
  const RunResult run = runTonerom(dir.path(), options);
  EXPECT_EQ(run.exit, (Exit{0, 0}));
  EXPECT_NE(run.output.find("Sound data: positions 80045 to 110044"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("  low = 80045\n  high = 110044\n"), std::string::npos) << run.output;
}

// Runs the tool with standard input and output non-blocking pipes: the answers come a byte at
// a time, and standard output starts full and is read a little at a time.
RunResult runNonBlocking(const fs::path& dir, const std::string& answers) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  ::fcntl(out[1], F_SETPIPE_SZ, 4096);
  ::fcntl(out[1], F_SETFL, ::fcntl(out[1], F_GETFL) | O_NONBLOCK);
  std::string filler;
  for (;;) {
    const std::string chunk(512, 'x');
    const ssize_t n = ::write(out[1], chunk.data(), chunk.size());
    if (n <= 0) break;
    filler.append(chunk, 0, static_cast<std::size_t>(n));
  }
  const std::string binary = toneromBinary();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close_range(3, ~0U, 0);
    for (int fd : {0, 1}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
  std::string got;
  std::size_t fed = 0;
  auto nextByte = std::chrono::steady_clock::now();
  const auto deadline = nextByte + 60s;
  for (bool open = true; open;) {
    const auto now = std::chrono::steady_clock::now();
    if (now > deadline) {
      ::kill(child, SIGKILL);
      ADD_FAILURE() << "the run did not end in time";
      break;
    }
    if (fed < answers.size() && now >= nextByte) {
      if (::write(in[1], answers.data() + fed, 1) == 1) ++fed;
      if (fed == answers.size()) ::close(in[1]);
      nextByte = now + 30ms;
    }
    char buffer[64];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    open = n != 0;
    std::this_thread::sleep_for(5ms);
  }
  if (fed < answers.size()) ::close(in[1]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(got.starts_with(filler)) << "the filler was not read back first";
  return {got.substr(std::min(filler.size(), got.size())), exitFromWaitStatus(status), {}};
}

TEST(HostileDescriptors, NonBlockingStandardInputAndOutputWorkAsBlockingOnes) {
  TempDir blocking;
  TempDir nonBlocking;
  blocking.write("working.wav", randomInput());
  nonBlocking.write("working.wav", randomInput());
  const RunResult reference = runTonerom(blocking.path(), kAnswers);
  const RunResult run = runNonBlocking(nonBlocking.path(), kAnswers);
  EXPECT_EQ(reference.output, kPromptTranscript + progressLines(1, 16));
  EXPECT_EQ(run.output, reference.output);
  EXPECT_EQ(run.exit, (Exit{0, 0}));
  expectListings(nonBlocking.path(), randomInput(), 16, std::nullopt);
}

struct SignalCase {
  int signal;
  const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileSignalAtAPrompt : public ::testing::TestWithParam<SignalCase> {};

TEST_P(HostileSignalAtAPrompt, EndsByItAndPutsTheTerminalBack) {
  const int signal = GetParam().signal;
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.inChild = withoutCoreFiles;
  TerminalSession terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("12")) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  ASSERT_TRUE(isRaw(terminal.settings()));
  ::kill(terminal.pid(), signal);
  terminal.expectEnd({-1, signal});
  const std::string& screen = terminal.screen();
  const std::size_t shaped = screen.rfind(kOverwriteShape);
  const std::size_t restored = screen.rfind(kTerminalShape);
  ASSERT_NE(shaped, std::string::npos) << screen;
  EXPECT_TRUE(restored != std::string::npos && restored > shaped)
      << "the cursor shape was left changed: " << screen;
  EXPECT_FALSE(dir.exists("blck_0.asm"));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileSignalAtAPrompt,
    ::testing::Values(SignalCase{SIGQUIT, "Quit"}, SignalCase{SIGUSR1, "Usr1"},
                      SignalCase{SIGUSR2, "Usr2"}, SignalCase{SIGALRM, "Alarm"},
                      SignalCase{SIGXCPU, "CpuLimit"}, SignalCase{SIGVTALRM, "VirtualAlarm"},
                      SignalCase{SIGPROF, "Profiling"}, SignalCase{SIGSYS, "BadSystemCall"},
                      SignalCase{SIGABRT, "Abort"}, SignalCase{SIGSEGV, "SegmentationFault"}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

TEST(HostileSignalAtTheKeyPrompt, EndsByItAndPutsTheTerminalBack) {
  for (int signal : {SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    fs::create_directory(dir / "working.wav");
    TerminalOptions options;
    options.inChild = withoutCoreFiles;
    TerminalSession terminal(dir.path(), options);
    ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
    ASSERT_TRUE(waitUntilReading(terminal.pid()));
    ASSERT_TRUE(isRaw(terminal.settings()));
    ::kill(terminal.pid(), signal);
    terminal.expectEnd({-1, signal});
  }
}

// A shell's job is a process group with a parent outside it in the same session; a run that
// is its session's leader has none, and there the system drops a stop signal. A child in
// another group of the session keeps a relative in the run's group, as a shell would.
void keepGroupUnderAShell() {
  const pid_t group = ::getpgrp();
  int ready[2];
  if (::pipe(ready) != 0) ::_exit(126);
  if (::fork() == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);
    if (::fork() == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::setpgid(0, group);
      char byte = 'x';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(126);
      ::close_range(0, ~0U, 0);
      for (;;) ::pause();
    }
    ::close_range(0, ~0U, 0);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  if (::read(ready[0], &byte, 1) != 1) ::_exit(126);
  ::close(ready[0]);
}

// "12" was typed at "low = " before the stop: "5" and Enter finish it as 125, and 130 the run.
void finishAfterTheStop(TerminalSession& terminal, const TempDir& dir) {
  terminal.type("5\r");
  ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
  terminal.type("130\r");
  terminal.expectEnd({0, 0});
  expectListings(dir.path(), randomInput(), 16, std::nullopt, 125, 130);
}

TEST(HostileStop, StoppedAtAPromptAndContinuedInACookedTerminal) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.inChild = keepGroupUnderAShell;
  TerminalSession terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("12")) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));

  ::kill(terminal.pid(), SIGTSTP);
  const auto stopped = waitForStop(terminal.pid());
  ASSERT_TRUE(stopped) << "not stopped";
  ASSERT_TRUE(WIFSTOPPED(*stopped)) << exitFromWaitStatus(*stopped);
  EXPECT_EQ(WSTOPSIG(*stopped), SIGTSTP);
  EXPECT_TRUE(terminal.leftAsFound());
  terminal.settle(100ms);
  EXPECT_TRUE(terminal.screen().ends_with(kTerminalShape)) << terminal.screen();

  // As a shell leaves the terminal for its own prompt.
  TerminalOf outside(terminal.pid());
  ASSERT_TRUE(outside.set(terminal.before));
  const std::size_t mark = terminal.screen().size();
  ::kill(terminal.pid(), SIGCONT);
  ASSERT_TRUE(terminal.waitUntil([&](const std::string&) { return isRaw(terminal.settings()); }))
      << "raw mode not taken back";
  ASSERT_TRUE(terminal.waitUntil([&](const std::string& screen) {
    return std::regex_search(screen.substr(mark), drawnOnANewRow("low = ", "12"));
  })) << terminal.screen().substr(mark);
  finishAfterTheStop(terminal, dir);
}

// Started as its session's leader, as a terminal window starts a program, the stop never
// happens: the prompt must still take its answer.
TEST(HostileStop, StopThatTheSystemDropsLeavesThePromptWorking) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalSession terminal(dir.path());
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("12")) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  ::kill(terminal.pid(), SIGTSTP);
  terminal.settle(300ms);
  int status = 0;
  ASSERT_EQ(::waitpid(terminal.pid(), &status, WUNTRACED | WNOHANG), 0)
      << "the stop was not dropped: the scene is not what this test is about";
  ASSERT_TRUE(terminal.waitUntil([&](const std::string&) { return isRaw(terminal.settings()); }))
      << "left in the terminal's own mode";
  finishAfterTheStop(terminal, dir);
}

// The first child of `pid`, once it has one.
pid_t childOf(pid_t pid) {
  const std::string path =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       std::chrono::steady_clock::now() < deadline;) {
    pid_t child = 0;
    if (std::ifstream(path) >> child) return child;
    std::this_thread::sleep_for(2ms);
  }
  return -1;
}

// Under `setsid -w` the run has no controlling terminal; a stop sent to it is dropped, and the
// prompt must take raw mode back all the same, as at its own terminal.
TEST(HostileStop, StopWithoutAControllingTerminalLeavesThePromptWorking) {
  REQUIRE_PROGRAM("setsid", "util-linux");
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.prefix = {"setsid", "-w"};
  TerminalSession terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  const pid_t run = childOf(terminal.pid());
  ASSERT_GT(run, 0);
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("12")) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(run));
  ASSERT_TRUE(isRaw(terminal.settings()));
  ::kill(run, SIGTSTP);
  terminal.settle(300ms);
  ASSERT_TRUE(terminal.waitUntil([&](const std::string&) { return isRaw(terminal.settings()); }))
      << "left in the terminal's own mode";
  finishAfterTheStop(terminal, dir);
}

TEST(HostileStop, ResizeDrawsThePromptAndAnswerOnANewRow) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalSession terminal(dir.path());
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("7\r");
  ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
  terminal.type("13");
  ASSERT_TRUE(terminal.waitUntil([](const std::string& screen) {
    return screen.find("13", screen.find("high = ")) != std::string::npos;
  })) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  const std::size_t mark = terminal.screen().size();
  TerminalOf outside(terminal.pid());
  ASSERT_TRUE(outside.resize(100, 30));
  ASSERT_TRUE(terminal.waitUntil([&](const std::string& screen) {
    return std::regex_search(screen.substr(mark), drawnOnANewRow("high = ", "13"));
  })) << terminal.screen().substr(mark);
  terminal.type("0\r");
  ASSERT_TRUE(terminal.ended({0, 0}));
  expectListings(dir.path(), randomInput(), 16, std::nullopt, 7, 130);
}

// A tmux server of the test's own, with one window running an interactive shell.
class ShellInTmux {
 public:
  ShellInTmux()
      : command_("env -u TMUX tmux -f /dev/null -L tonerom-hostile-" + std::to_string(::getpid()) +
                 " ") {
    // No history written anywhere when the server ends the shell.
    run("new-session -d -s hostile -x 100 -y 30 " +
        shellQuote("exec env HISTFILE=/dev/null bash --norc --noprofile"));
  }
  ~ShellInTmux() { run("kill-server"); }
  ShellInTmux(const ShellInTmux&) = delete;
  ShellInTmux& operator=(const ShellInTmux&) = delete;

  void line(const std::string& text) {
    run("send-keys -t hostile -l " + shellQuote(text));
    run("send-keys -t hostile Enter");
  }
  void keys(const std::string& keys) { run("send-keys -t hostile " + keys); }
  std::string screen() { return capture(command_ + "capture-pane -p -t hostile"); }

 private:
  void run(const std::string& arguments) {
    const std::string full = command_ + arguments + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(full.c_str()), 0) << full;
  }
  std::string command_;
};

// Answers typed while the shell still runs something else went through the terminal's own line
// editing, where Enter arrives as LF.
TEST(HostileTypeAhead, AnswersTypedAheadUnderAShell) {
  REQUIRE_PROGRAM("tmux", "tmux");
  REQUIRE_PROGRAM("bash", "bash");
  TempDir dir;
  std::string input(kPositions, '\0');
  for (int p = 1; p <= kPositions; ++p) input[p - 1] = static_cast<char>((p - 1) % 256);
  dir.write("working.wav", input);
  ShellInTmux shell;
  shell.line("cd " + shellQuote(dir.path().string()));
  shell.line("sleep 1; " + shellQuote(toneromBinary()) + "; echo \"rc=$?\"");
  shell.keys("5 Enter 8200 Enter");
  std::smatch found;
  std::string screen;
  const std::regex status("rc=([0-9]+)");
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < deadline;) {
    screen = shell.screen();
    if (std::regex_search(screen, found, status)) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(found.empty()) << "the run did not end:\n" << screen;
  EXPECT_EQ(found[1], "0") << screen;
  const std::string listing = dir.read("blck_0.asm");
  EXPECT_EQ(listing.substr(0, listing.find("\r\n", 13) + 2),
            "  ORG 0000H\r\n"
            "  DB 128,128,128,128,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15; 0\r\n");
  expectListings(dir.path(), input, 16, std::nullopt, 5, 8200);
}

// With '#' as the erase character, '#' is typed: "1#2" has a type mark with digits after it.
TEST(HostileKeys, PrintableEraseCharacterIsTyped) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.inChild = [] {
    termios settings{};
    ::tcgetattr(0, &settings);
    settings.c_cc[VERASE] = '#';
    ::tcsetattr(0, TCSANOW, &settings);
  };
  TerminalSession terminal(dir.path(), options);
  terminal.before.c_cc[VERASE] = '#';
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("1#2\r");
  ASSERT_TRUE(terminal.waitFor("\r\nRedo from start\r\nlow = ")) << terminal.screen();
  EXPECT_NE(terminal.screen().find("1#2"), std::string::npos) << terminal.screen();
  terminal.type("3\r");
  ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
  terminal.type("4\r");
  terminal.expectEnd({0, 0});
  expectListings(dir.path(), randomInput(), 16, std::nullopt, 3, 4);
}

// A dumb terminal gets no control sequences: Left is a backspace over the row. It is most often
// an editor's buffer, which ends each line with LF.
TEST(HostileKeys, DumbTerminalEditsWithoutSequencesAndTakesLineFeedAsEnter) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.environment = {"TERM=dumb"};
  TerminalSession terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("low = 12")) << terminal.screen();
  terminal.type("\x1b[D");
  terminal.type("3\r");  // over the 2: overwrite is the mode every answer starts in
  ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
  terminal.type("20\n");
  terminal.expectEnd({0, 0});
  const std::string& screen = terminal.screen();
  EXPECT_EQ(screen.find('\x1b', screen.find("low = ")), std::string::npos) << screen;
  expectListings(dir.path(), randomInput(), 16, std::nullopt, 13, 20);
}

void limitAddressSpace(rlim_t bytes) {
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &limit);
}

// What a run under a limit may end with: the whole run; the report of no memory, followed at a
// terminal by the key prompt; or, with no memory to start with, the start-up report of it,
// before anything else. Piped, a report follows a part of the whole transcript. Returns whether
// the key prompt was due.
bool expectWholeRunOrOutOfMemory(const std::string& output, const Exit& exit, bool piped,
                                 const fs::path& dir) {
  const std::string whole = piped ? kPromptTranscript + progressLines(1, 16) : progressLines(1, 16);
  if (exit == Exit{0, 0}) {
    EXPECT_TRUE(piped ? output == whole : output.ends_with(whole)) << output;
    expectListings(dir, randomInput(), 16, std::nullopt);
    return false;
  }
  EXPECT_EQ(exit, (Exit{1, 0})) << output;
  if (output == "\r\nOut of memory\r\n") return false;
  const std::string ending = piped ? "$" : quoted("\r\n" + kKeyPrompt + "\r\n") + "$";
  std::smatch found;
  const bool reported =
      std::regex_search(output, found, std::regex(reportPattern("Out of memory") + ending));
  EXPECT_TRUE(reported) << output;
  if (reported && piped) {
    EXPECT_TRUE(whole.starts_with(found.prefix().str())) << output;
  }
  return !piped;
}

// The smallest limit, in steps of a page, at which the binary gets going: below it the kernel
// cannot map the new image (SIGSEGV) or the dynamic loader its libraries (status 127).
rlim_t smallestLimitThatStarts(const fs::path& dir) {
  auto starts = [&](rlim_t bytes) {
    RunOptions options;
    options.input = kAnswers;
    options.inChild = [bytes] { limitAddressSpace(bytes); };
    const RunResult run = runTonerom(dir, options);
    return run.exit.code != 127 && run.exit.signal != SIGSEGV;
  };
  rlim_t failing = 64 * 1024;
  rlim_t starting = 256 * 1024 * 1024;
  if (!starts(starting) || starts(failing)) return 0;
  while (starting - failing > 4096) {
    const rlim_t middle = (failing + starting) / 2 / 4096 * 4096;
    if (starts(middle)) {
      starting = middle;
    } else {
      failing = middle;
    }
  }
  return starting;
}

// One piped run under the limit.
void runPipedUnder(rlim_t bytes) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  RunOptions options;
  options.input = kAnswers;
  options.inChild = [bytes] { limitAddressSpace(bytes); };
  const RunResult run = runTonerom(dir.path(), options);
  (void)expectWholeRunOrOutOfMemory(run.output, run.exit, true, dir.path());
  EXPECT_TRUE(dir.read("working.wav") == randomInput());
}

// One run under the limit at a terminal: answers while prompts come, a key at the key prompt,
// until the run has ended.
void runAtTerminalUnder(rlim_t bytes) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.inChild = [bytes] { limitAddressSpace(bytes); };
  TerminalSession terminal(dir.path(), options);
  std::size_t answered = 0;
  bool keyed = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (terminal.running() && std::chrono::steady_clock::now() < deadline) {
    const std::string& screen = terminal.screen();
    if (answered == 0 && screen.find("low = ") != std::string::npos) {
      terminal.type("1\r");
      answered = 1;
    } else if (answered == 1 && screen.find("high = ") != std::string::npos) {
      terminal.type("131072\r");
      answered = 2;
    } else if (!keyed && screen.find(kKeyPrompt) != std::string::npos) {
      ASSERT_TRUE(waitUntilReading(terminal.pid()));
      terminal.type("k");
      keyed = true;
    }
    terminal.settle(10ms);
  }
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit) << terminal.screen();
  const bool keyPrompt =
      expectWholeRunOrOutOfMemory(beforeToldLines(terminal.screen()), *exit, false, dir.path());
  EXPECT_EQ(keyed, keyPrompt) << terminal.screen();
  EXPECT_TRUE(terminal.leftAsFound());
  EXPECT_TRUE(dir.read("working.wav") == randomInput());
}

// Every limit from the lowest at which the tool starts to 512 KiB above it, 8 KiB apart, piped
// and at a terminal. Each instance takes every other limit, so that none runs the tool more
// than 64 times, the search for the lowest included (about 18).
struct AddressSpaceCase {
  const char* name;
  bool atTerminal;
  rlim_t first;  // above the lowest limit
};

void PrintTo(const AddressSpaceCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileAddressSpace : public ::testing::TestWithParam<AddressSpaceCase> {};

// Under a tight address-space limit every allocation may fail; the run must end through its
// own ending all the same, with its report, never by std::terminate.
TEST_P(HostileAddressSpace, TightAddressSpaceEndsWithTheReportOfNoMemoryOrRunsWhole) {
  if (kSanitized) GTEST_SKIP() << "a sanitized binary does not start under an address-space limit";
  const AddressSpaceCase& c = GetParam();
  TempDir probe;
  probe.write("working.wav", randomInput());
  const rlim_t lowest = smallestLimitThatStarts(probe.path());
  ASSERT_NE(lowest, 0u) << "no limit found at which the binary starts";
  for (rlim_t bytes = lowest + c.first; bytes <= lowest + 512 * 1024; bytes += 16 * 1024) {
    SCOPED_TRACE(std::to_string(bytes / 1024) + " KiB of address space");
    if (c.atTerminal) {
      runAtTerminalUnder(bytes);
    } else {
      runPipedUnder(bytes);
    }
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileAddressSpace,
                         ::testing::Values(AddressSpaceCase{"Piped", false, 0},
                                           AddressSpaceCase{"PipedBetween", false, 8 * 1024},
                                           AddressSpaceCase{"AtATerminal", true, 0},
                                           AddressSpaceCase{"AtATerminalBetween", true, 8 * 1024}),
                         [](const ::testing::TestParamInfo<AddressSpaceCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tonerom::testing
