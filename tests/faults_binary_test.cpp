// Real failures against the built binary: a file system that refuses, a disk that fills up, a
// process out of handles, and libc calls made to fail by a preloaded shim. Each case proves the
// report, that nothing follows it, what stays on disk, the input untouched and the exit status;
// each that ends in a failure runs again at a terminal for the key prompt and the terminal
// settings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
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

// Each block differs from the others, so that a listing built from the wrong part shows.
const std::string& inputBytes() {
  static const std::string bytes = [] {
    std::string b(kPositions, '\0');
    for (int i = 0; i < kPositions; ++i) b[i] = static_cast<char>((i * 131 + i / 8192) % 256);
    return b;
  }();
  return bytes;
}

// The listings of the input with every byte kept, composed once for all cases.
const std::string& wholeListing(int block) {
  static const std::vector<std::string> listings = [] {
    const std::string& input = inputBytes();
    std::vector<int> kept(input.size());
    std::transform(input.begin(), input.end(), kept.begin(),
                   [](char byte) { return static_cast<unsigned char>(byte); });
    std::vector<std::string> all;
    all.reserve(16);
    for (int b = 0; b < 16; ++b) all.push_back(expectedListing(kept, b));
    return all;
  }();
  return listings[block];
}

// Where a case runs, and what it has set up there.
struct Scene {
  TempDir root;
  TempDir scratch;  // kept apart from the run: the shim's log, a second link to the input
  fs::path runDir = root.path();
  std::optional<std::string> input = inputBytes();  // working.wav as prepared
  fs::path inputKeptAt = root / "working.wav";
  std::optional<std::string> failingListingBefore;  // a file of the failing listing's name
  std::vector<std::string> environment;
  std::string asanOptions;  // for the sanitizer build, added to those of the test run
  std::string ubsanOptions;
  std::function<void()> inChild;
  std::function<void()> atFirstPrompt;  // at a terminal only
  int shimRules = 0;
  std::vector<std::function<void()>> cleanups;

  Scene() { root.write("working.wav", inputBytes()); }
  ~Scene() {
    for (auto& cleanup : cleanups) cleanup();
  }
  fs::path operator/(const std::string& name) const { return runDir / name; }
  fs::path shimLog() const { return scratch / "shim.log"; }

  void preloadShim() {
    environment.push_back("LD_PRELOAD=" FAIL_SHIM_PATH);
    // The sanitizer's runtime wants to be the first library; the shim, not sanitized, is.
    asanOptions += ":verify_asan_link_order=0";
  }

  // call:nth:errno:match rules for the shim, comma-separated.
  void failCalls(const std::string& rules) {
    preloadShim();
    environment.push_back("TONEROM_FAIL=" + rules);
    environment.push_back("TONEROM_FAIL_LOG=" + shimLog().string());
    shimRules = static_cast<int>(std::count(rules.begin(), rules.end(), ',')) + 1;
  }

  // With no handle to spare, the sanitizer build can neither check for leaks nor run its vptr
  // check, which probes memory through a pipe and misfires when it cannot make one.
  void withoutSpareHandles() {
    inChild = [limit = std::move(inChild)] {
      ::close_range(3, ~0U, 0);  // what the test process left open would take handles too
      if (limit) limit();
    };
    scratch.write("ubsan.supp", "vptr:*\n");
    asanOptions += ":detect_leaks=0";
    ubsanOptions += ":suppressions=" + (scratch / "ubsan.supp").string();
  }

  std::vector<std::string> runEnvironment() const {
    std::vector<std::string> all = environment;
    if (!asanOptions.empty()) all.push_back(sanitizerSetting("ASAN_OPTIONS", asanOptions));
    if (!ubsanOptions.empty()) all.push_back(sanitizerSetting("UBSAN_OPTIONS", ubsanOptions));
    return all;
  }
};

// A copy of a program under the failing listing's name, running, so that the file is busy.
void runProgramAs(Scene& scene, const fs::path& path) {
  fs::copy_file("/bin/sleep", path);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  scene.failingListingBefore = readFile(path);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(path.c_str(), path.c_str(), "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return;
  }
  scene.cleanups.push_back([pid] {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  });
  // The file is busy only once the program runs from it.
  const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
  const fs::path running = fs::canonical(path);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::error_code error;
  while (fs::read_symlink(exe, error) != running) {
    if (std::chrono::steady_clock::now() > deadline || ::waitpid(pid, nullptr, WNOHANG) == pid) {
      ADD_FAILURE() << "cannot run a program from " << path;
      return;
    }
    std::this_thread::sleep_for(1ms);
  }
}

struct Left {
  enum Kind { Absent, Prefix, Directory, AsPrepared } kind = Absent;
  std::size_t size = 0;  // Prefix: the first bytes of the whole listing
};

constexpr Left kAbsent{};
constexpr Left kDirectory{Left::Directory};
constexpr Left kAsPrepared{Left::AsPrepared};
constexpr Left prefix(std::size_t size) {
  return {Left::Prefix, size};
}
constexpr Left kOriginLineOnly = prefix(std::string_view("  ORG 0000H\r\n").size());

// A listing reaches the disk in writes of a full buffer, and one of what is left at close.
constexpr std::size_t kBufferSize = 512;
std::size_t fullBuffers(int block) {
  return wholeListing(block).size() / kBufferSize;
}
// The write of blck_3 that the cases of a failing write make fail: one of its full buffers.
constexpr std::size_t kFailingWrite = 10;

// A shim rule: the nth matching call fails.
std::string rule(const char* call, std::size_t nth, const char* error, const char* match) {
  return std::string(call) + ":" + std::to_string(nth) + ":" + error + ":" + match;
}

struct FaultCase {
  const char* name;
  std::function<void(Scene&)> prepare;
  bool afterPrompts = true;  // the fault comes after both answers
  int complete = 0;          // blck_0 up to this one are whole, and as many progress lines shown
  std::vector<std::string> reports{};  // messages in order; none for a normal end
  // What standard error says after each report, where the case pins it: "FILE: REASON".
  std::vector<std::string> reasons{};
  Left failing = kAbsent;                   // what the listing after the whole ones is
  bool lastTwoInEitherOrder = false;        // the ending's close reports, in whichever order
  std::optional<std::string> transcript{};  // what comes before the reports, where unusual
  bool unprivileged = false;                // as root, the run drops to an ordinary user
  bool piped = true;
  // Every case that ends in a failure runs at a terminal as well, unless this says why not.
  const char* notAtTerminal = nullptr;
  // At a terminal the keyboard is read once a key waits: a fault of the read needs one.
  const char* keyAtFirstPrompt = nullptr;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

std::string reportsPattern(const FaultCase& c) {
  std::vector<std::string> patterns;
  for (const std::string& message : c.reports) patterns.push_back(reportPattern(message));
  std::string all;
  const std::size_t fixed = c.lastTwoInEitherOrder ? patterns.size() - 2 : patterns.size();
  for (std::size_t i = 0; i < fixed; ++i) all += patterns[i];
  if (c.lastTwoInEitherOrder) {
    const std::string& a = patterns[fixed];
    const std::string& b = patterns[fixed + 1];
    all += "(?:" + a + b + "|" + b + a + ")";
  }
  return all;
}

std::string transcriptBefore(const FaultCase& c) {
  if (c.transcript) return *c.transcript;
  return (c.afterPrompts ? kPromptTranscript : "") + progressLines(1, c.complete);
}

void expectDiskAfter(const FaultCase& c, const Scene& scene) {
  for (int block = 0; block < c.complete; ++block) {
    const std::string name = listingName(block);
    ASSERT_TRUE(fs::is_regular_file(scene / name)) << name;
    EXPECT_TRUE(readFile(scene / name) == wholeListing(block)) << name << " is not whole";
  }
  if (c.complete < 16) {
    const std::string name = listingName(c.complete);
    const fs::path path = scene / name;
    switch (c.failing.kind) {
      case Left::Absent:
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << name;
        break;
      case Left::Directory:
        EXPECT_TRUE(fs::is_directory(path)) << name;
        break;
      case Left::AsPrepared:
        ASSERT_TRUE(scene.failingListingBefore);
        EXPECT_TRUE(readFile(path) == *scene.failingListingBefore) << name << " was changed";
        break;
      case Left::Prefix: {
        ASSERT_TRUE(fs::is_regular_file(path)) << name;
        const std::string text = readFile(path);
        EXPECT_EQ(text.size(), c.failing.size) << name;
        EXPECT_TRUE(wholeListing(c.complete).starts_with(text))
            << name << " holds something other than the beginning of its listing";
        break;
      }
    }
  }
  for (int block = c.complete + 1; block < 16; ++block) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(scene / listingName(block)))) << listingName(block);
  }
  if (scene.input) {
    EXPECT_TRUE(readFile(scene.inputKeptAt) == *scene.input) << "the input was changed";
  }
}

// Every rule of the shim met its call: the fault did happen.
void expectShimFired(const Scene& scene) {
  if (scene.shimRules == 0) return;
  std::ifstream log(scene.shimLog());
  int fired = 0;
  for (std::string line; std::getline(log, line);) ++fired;
  EXPECT_EQ(fired, scene.shimRules) << "a fault the case asked for never happened";
}

const std::vector<FaultCase>& faultCases() {
  static const std::vector<FaultCase> cases = {
      // Opening and creating.
      {.name = "InputIsADirectory",
       .prepare =
           [](Scene& s) {
             fs::remove(s / "working.wav");
             fs::create_directory(s / "working.wav");
             s.input.reset();
           },
       .afterPrompts = false,
       .reports = {"Path/File access error"},
       .reasons = {"working.wav: Is a directory"}},
      {.name = "ListingNameIsADirectory",
       .prepare = [](Scene& s) { fs::create_directory(s / "blck_3.asm"); },
       .complete = 3,
       .reports = {"Path/File access error"},
       .reasons = {"blck_3.asm: Is a directory"},
       .failing = kDirectory},
      // The name leads into a directory that does not exist, while the current one does.
      {.name = "CurrentDirectoryRemovedBeforeStart",
       .prepare =
           [](Scene& s) {
             s.runDir = s.root / "gone";
             fs::create_directory(s.runDir);
             s.input.reset();
             s.inChild = [dir = s.runDir.string()] { ::rmdir(dir.c_str()); };
           },
       .afterPrompts = false,
       .reports = {"Path not found"},
       .reasons = {"working.wav: No such file or directory"}},
      // The input stays open while its directory goes; a second link keeps its bytes to compare.
      {.name = "CurrentDirectoryRemovedAtThePrompt",
       .prepare =
           [](Scene& s) {
             s.runDir = s.root / "going";
             fs::create_directory(s.runDir);
             s.scratch.write("working.wav", inputBytes());
             s.inputKeptAt = s.scratch / "working.wav";
             fs::create_hard_link(s.inputKeptAt, s / "working.wav");
             s.atFirstPrompt = [dir = s.runDir] {
               fs::remove(dir / "working.wav");
               fs::remove(dir);
             };
           },
       .reports = {"Path not found"},
       .piped = false},
      {.name = "ReadOnlyListing",
       .prepare =
           [](Scene& s) {
             writeFile(s / "blck_2.asm", "old listing\r\n");
             s.failingListingBefore = "old listing\r\n";
             fs::permissions(s / "blck_2.asm", fs::perms::owner_read | fs::perms::group_read |
                                                   fs::perms::others_read);
           },
       .complete = 2,
       .reports = {"Path/File access error"},
       .reasons = {"blck_2.asm: Permission denied"},
       .failing = kAsPrepared,
       .unprivileged = true},
      {.name = "ReadOnlyDirectory",
       .prepare = [](Scene& s) { ::chmod(s.runDir.c_str(), 0555); },
       .reports = {"Path/File access error"},
       .unprivileged = true},
      {.name = "ReadOnlyDirectoryWithoutInput",
       .prepare =
           [](Scene& s) {
             fs::remove(s / "working.wav");
             s.input.reset();
             ::chmod(s.runDir.c_str(), 0555);
           },
       .afterPrompts = false,
       .reports = {"Path/File access error"},
       .reasons = {".: Permission denied (working.wav is created in it)"},
       .unprivileged = true},
      {.name = "ListingIsARunningProgram",
       .prepare = [](Scene& s) { runProgramAs(s, s / "blck_2.asm"); },
       .complete = 2,
       .reports = {"Permission denied"},
       .reasons = {"blck_2.asm: Text file busy"},
       .failing = kAsPrepared},

      // A full disk, as a per-file size limit: blck_0 to blck_7 stay below it, blck_8 does not.
      // 39000 is not a multiple of the 512-byte buffer, so the write across it falls short.
      {.name = "FileSizeLimitCutsAWrite",
       .prepare = [](Scene& s) { s.inChild = [] { limitFileSize(39000); }; },
       .complete = 8,
       .reports = {"Disk full"},
       .reasons = {"blck_8.asm: No space left on device"},
       .failing = prefix(39000)},
      // On a buffer boundary, only the rest written out at close is refused, outright.
      {.name = "FileSizeLimitRefusesTheWriteAtClose",
       .prepare =
           [](Scene& s) {
             s.inChild = [limit = fullBuffers(8) * kBufferSize] { limitFileSize(limit); };
           },
       .complete = 8,
       .reports = {"Disk full"},
       .failing = prefix(fullBuffers(8) * kBufferSize)},

      // Within the first listing: the write across the limit falls short ...
      {.name = "FileSizeLimitCutsTheFirstListing",
       .prepare = [](Scene& s) { s.inChild = [] { limitFileSize(20000); }; },
       .reports = {"Disk full"},
       .failing = prefix(20000)},
      // ... and on a buffer boundary, a write in the middle of the listing is refused outright.
      {.name = "FileSizeLimitRefusesAWriteOutright",
       .prepare = [](Scene& s) { s.inChild = [] { limitFileSize(40 * kBufferSize); }; },
       .reports = {"Disk full"},
       .reasons = {"blck_0.asm: File too large"},
       .failing = prefix(40 * kBufferSize)},
      // A character device that takes nothing: every write is refused with ENOSPC.

      // Out of file handles. A limit set before exec would stop the dynamic loader, so the
      // shim lowers it once the tool is loaded; for a listing, one free handle is enough.
      {.name = "NoHandleForTheInput",
       .prepare =
           [](Scene& s) {
             s.preloadShim();
             s.environment.push_back("TONEROM_FAIL_NOFILE=3");
             s.withoutSpareHandles();
           },
       .afterPrompts = false,
       .reports = {"Path/File access error"}},
      // The lock takes the handle after the input's: without it no run goes on.
      {.name = "NoHandleForTheLock",
       .prepare =
           [](Scene& s) {
             s.inChild = [] { limitOpenFiles(4); };
             s.withoutSpareHandles();
           },
       .afterPrompts = false,
       .reports = {"Path/File access error"},
       .reasons = {".: Too many open files (a run needs to lock the directory)"}},
      {.name = "NoHandleForAListing",
       .prepare =
           [](Scene& s) {
             s.inChild = [] { limitOpenFiles(5); };
             s.withoutSpareHandles();
           },
       .reports = {"Too many files"},
       .reasons = {"blck_0.asm: Too many open files"}},

      // Refusals of libc calls that the binary itself must meet: each interrupted call is tried
      // again. How every other errno is numbered is tried in-process (whole_run_test.cpp).
      {.name = "InterruptedOpenIsRetried",
       .prepare = [](Scene& s) { s.failCalls("open:1:EINTR:blck_5.asm"); },
       .complete = 16},
      // The input is read 64 KiB at a time: the second read comes with the first byte of blck_8,
      // while that listing holds only its origin line.
      {.name = "InputReadFailsWhileAListingIsOpen",
       .prepare = [](Scene& s) { s.failCalls("pread:2:EIO:working.wav"); },
       .complete = 8,
       .reports = {"Device I/O error"},
       .failing = kOriginLineOnly},
      // The kernel itself refuses the first read: nothing is mapped at the start of the memory.
      {.name = "InputWhoseFirstReadFails",
       .prepare =
           [](Scene& s) {
             fs::remove(s / "working.wav");
             fs::create_symlink("/proc/self/mem", s / "working.wav");
             s.input.reset();
           },
       .reports = {"Device I/O error"},
       .failing = kOriginLineOnly},
      {.name = "InterruptedReadIsRetried",
       .prepare = [](Scene& s) { s.failCalls("pread:1:EINTR:working.wav"); },
       .complete = 16},
      {.name = "InterruptedWriteIsRetried",
       .prepare =
           [](Scene& s) { s.failCalls(rule("write", kFailingWrite, "EINTR", "blck_3.asm")); },
       .complete = 16},
      {.name = "InterruptedCloseIsNoFailure",
       .prepare = [](Scene& s) { s.failCalls("close:1:EINTR:blck_3.asm"); },
       .complete = 16},

      // Failing closes in the common ending, and the key prompt once after all three reports.
      {.name = "EveryCloseFailsAfterAReadFailure",
       .prepare =
           [](Scene& s) {
             s.failCalls(
                 "pread:2:EIO:working.wav,close:1:EIO:blck_8.asm,close:1:EBADF:working.wav");
           },
       .complete = 8,
       .reports = {"Device I/O error", "Device I/O error", "Path/File access error"},
       .failing = kOriginLineOnly,
       .lastTwoInEitherOrder = true},

      // The console. Every character of the prompts and the echoed answers goes to standard
      // output in a write of its own: the first progress line begins with the write after them.
      {.name = "StandardInputFailsOnTheDevice",
       .prepare = [](Scene& s) { s.failCalls("read:1:EIO:fd=0"); },
       .afterPrompts = false,
       .reports = {"Device I/O error"},
       .reasons = {"standard input: Input/output error"},
       .transcript = "low = ",
       .keyAtFirstPrompt = "1"},
  };
  return cases;
}

std::vector<FaultCase> casesWhere(bool (*wanted)(const FaultCase&)) {
  std::vector<FaultCase> chosen;
  for (const FaultCase& c : faultCases()) {
    if (wanted(c)) chosen.push_back(c);
  }
  return chosen;
}

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) {
  return info.param.name;
}

// The case's scene, user, environment and set-up in the child, the same whether the answers
// come through a pipe (RunOptions) or from the keyboard (TerminalOptions).
template <typename Options>
void prepareRun(const FaultCase& c, Scene& scene, Options& options) {
  if (c.unprivileged && ::geteuid() == 0) {
    REQUIRE_PROGRAM("setpriv", "util-linux");
    options.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  c.prepare(scene);
  options.environment = scene.runEnvironment();
  options.inChild = scene.inChild;
}

// Standard error as a file of its own: after each report a line naming the file and the reason,
// and nothing else but the note on a created input.
void expectReasonLines(const FaultCase& c, const std::string& error) {
  static const std::regex kLine(
      "tonerom: (working\\.wav|blck_[0-9A-F]\\.asm|standard input|standard output|\\.): [^\n]+|"
      "tonerom: \\.: [^\n]+ \\((working\\.wav|blck_[0-9A-F]\\.asm) is (created )?in it\\)");
  std::vector<std::string> reasons;
  std::istringstream lines(error);
  for (std::string line; std::getline(lines, line);) {
    if (line == kCreatedInputNote) continue;
    EXPECT_TRUE(std::regex_match(line, kLine)) << line;
    reasons.push_back(line.substr(std::string_view("tonerom: ").size()));
  }
  EXPECT_TRUE(error.empty() || error.back() == '\n') << error;
  EXPECT_EQ(reasons.size(), c.reports.size()) << error;
  if (!c.reasons.empty()) {
    EXPECT_EQ(reasons, c.reasons);
  }
}

class FaultPiped : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultPiped, ReportsOnceAndLeavesWhatWasWritten) {
  const FaultCase& c = GetParam();
  Scene scene;
  RunOptions options;
  prepareRun(c, scene, options);
  if (IsSkipped() || HasFatalFailure()) return;
  options.input = kAnswers;
  const RunResult run = runTonerom(scene.runDir, options);

  EXPECT_EQ(run.exit, (Exit{c.reports.empty() ? 0 : 1, 0}));
  // The reports are the last output: nothing follows them.
  EXPECT_TRUE(
      std::regex_match(run.output, std::regex(quoted(transcriptBefore(c)) + reportsPattern(c))))
      << run.output;
  expectReasonLines(c, run.error);
  expectDiskAfter(c, scene);
  expectShimFired(scene);
}

INSTANTIATE_TEST_SUITE_P(Fault, FaultPiped, ::testing::ValuesIn(casesWhere([](const FaultCase& c) {
                           return c.piped;
                         })),
                         caseName);

class FaultAtTerminal : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultAtTerminal, KeyPromptOnceAndTheTerminalAsFound) {
  const FaultCase& c = GetParam();
  Scene scene;
  TerminalOptions options;
  prepareRun(c, scene, options);
  if (IsSkipped() || HasFatalFailure()) return;
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(scene.runDir, options);
  if (c.afterPrompts) {
    ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
    if (scene.atFirstPrompt) scene.atFirstPrompt();
    terminal.type("1\r");
    ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
    terminal.type("131072\r");
  } else if (c.keyAtFirstPrompt != nullptr) {
    ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
    terminal.type(c.keyAtFirstPrompt);
  }
  ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  terminal.type("k");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit) << "still waiting after a key";
  EXPECT_EQ(*exit, (Exit{1, 0}));

  // Standard error is the same screen: its lines come under the finished screen.
  const std::string screen = beforeToldLines(terminal.screen());
  EXPECT_TRUE(std::regex_search(
      screen, std::regex(quoted(progressLines(1, c.complete)) + reportsPattern(c) +
                         quoted("\r\n" + kKeyPrompt + "\r\n") + "$")))
      << screen;
  EXPECT_EQ(screen.find(kKeyPrompt), screen.rfind(kKeyPrompt)) << "more than one key prompt";
  EXPECT_EQ(screen.find("tonerom: "), std::string::npos) << screen;
  expectReasonLines(c, toldLines(terminal.screen()));
  EXPECT_EQ(screen.find("block  " + std::to_string(c.complete + 1) + " "), std::string::npos);
  for (const char* prompt : {"low = ", "high = "}) {
    EXPECT_EQ(screen.find(prompt) != std::string::npos,
              transcriptBefore(c).find(prompt) != std::string::npos)
        << "the prompts shown are not those of the case: " << prompt;
  }
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
  expectDiskAfter(c, scene);
  expectShimFired(scene);
}

INSTANTIATE_TEST_SUITE_P(Fault, FaultAtTerminal,
                         ::testing::ValuesIn(casesWhere([](const FaultCase& c) {
                           return !c.reports.empty() && c.notAtTerminal == nullptr;
                         })),
                         caseName);

// Standard input that ends before an answer is complete, wherever it comes from.
TEST(FaultInput, EndOfStandardInputAtEitherPrompt) {
  const std::string endOfInput = reportPattern("Input past end of file");
  const struct {
    std::optional<std::string> input;  // none: /dev/null
    std::string transcript;
  } cases[] = {
      {"", "low = "},
      {"5\r\n", "low = 5\r\nhigh = "},
      {"5\r\n7", "low = 5\r\nhigh = "},  // the unfinished answer is never shown
      {std::nullopt, "low = "},
  };
  for (const auto& c : cases) {
    for (bool pipe : {false, true}) {
      if (!c.input && pipe) continue;
      const std::string label = (c.input ? "\"" + *c.input + "\"" : "/dev/null") +
                                (pipe ? " through a pipe" : " from a file");
      TempDir dir;
      dir.write("working.wav", inputBytes());
      RunOptions options;
      options.input = c.input;
      options.inputAsPipe = pipe;
      const RunResult run = runTonerom(dir.path(), options);
      EXPECT_EQ(run.exit, (Exit{1, 0})) << label;
      EXPECT_TRUE(std::regex_match(run.output, std::regex(quoted(c.transcript) + endOfInput)))
          << label << ": " << run.output;
      EXPECT_FALSE(dir.exists("blck_0.asm")) << label;
      EXPECT_TRUE(dir.read("working.wav") == inputBytes()) << label;
    }
  }
}

// The screen shows the report, but with answers from a file nobody sits at the keyboard.
TEST(FaultInput, EndOfAnswersFromAFileReportsOnTheScreenWithoutKeyPrompt) {
  TempDir dir;
  TempDir elsewhere;
  dir.write("working.wav", inputBytes());
  elsewhere.write("answers", "5\r\n");
  TerminalOptions options;
  options.inputFile = elsewhere / "answers";
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(dir.path(), options);
  const auto exit = terminal.wait(5s);
  ASSERT_TRUE(exit) << "waited with standard input redirected";
  EXPECT_EQ(*exit, (Exit{1, 0}));
  EXPECT_TRUE(std::regex_search(beforeToldLines(terminal.screen()),
                                std::regex(reportPattern("Input past end of file") + "$")))
      << terminal.screen();
  EXPECT_EQ(terminal.screen().find(kKeyPrompt), std::string::npos);
  EXPECT_EQ(toldLines(terminal.screen()), "tonerom: standard input: Input past end of file\n");
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
  EXPECT_FALSE(dir.exists("blck_0.asm"));
}

}  // namespace
}  // namespace tonerom::testing
