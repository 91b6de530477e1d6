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
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kXterm = "TERM=xterm";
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
                    std::optional<std::size_t> partial, int low = 1, int high = kPositions) {
  for (int block = 0; block < complete; ++block) {
    const fs::path path = dir / listingName(block);
    EXPECT_TRUE(isLeftAsRegularFile(path)) << path << " is not a regular file of one link";
    EXPECT_TRUE(readFile(path) == listingOf(input, block, low, high)) << path << " is wrong";
  }
  for (int block = complete; block < 16; ++block) {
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

// Where a case runs: the run's directory, and another one for what must stay out of it.
struct Scene {
  TempDir dir;
  TempDir elsewhere;
  std::string input = randomInput();  // working.wav as prepared
  bool inputIsFifo = false;
  std::optional<fs::path> other;  // a file the run must leave as it was
  std::string otherBytes = "the other file's own bytes\n";
  std::set<std::string> extraNames;  // in the run's directory besides the input and listings
  std::function<void()> inChild;
  std::function<void(const Scene&)> check;  // what else the case must leave

  Scene() { dir.write("working.wav", input); }
  void useInput(const std::string& bytes) {
    input = bytes;
    dir.write("working.wav", input);
  }
  void makeOther() {
    other = elsewhere / "other";
    writeFile(*other, otherBytes);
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
  bool atTerminal = true;  // also answered at a terminal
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
  };
  return cases;
}

void expectSceneAfter(const HostileCase& c, const Scene& scene) {
  const fs::path input = scene.dir / "working.wav";
  if (scene.inputIsFifo) {
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(input)));
  } else {
    EXPECT_TRUE(isLeftAsRegularFile(input)) << "the input is no longer a file of one link";
    EXPECT_TRUE(readFile(input) == scene.input) << "the input was changed";
  }
  if (scene.other) {
    EXPECT_TRUE(isLeftAsRegularFile(*scene.other)) << "the other file still has a second link";
    EXPECT_EQ(readFile(*scene.other), scene.otherBytes);
  }
  expectListings(scene.dir.path(), scene.input, c.complete, c.partial);
  std::set<std::string> expected = scene.extraNames;
  expected.insert("working.wav");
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
  options.input = kAnswers;
  options.inChild = scene.inChild;
  const RunResult run = runTonerom(scene.dir.path(), options);

  EXPECT_EQ(run.exit, (Exit{c.status, 0}));
  const std::string pattern = quoted(c.before + progressLines(1, c.complete)) +
                              (c.report ? reportPattern(c.report) : std::string());
  EXPECT_TRUE(std::regex_match(run.output, std::regex(pattern))) << run.output;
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
  options.environment = {kXterm};
  options.inChild = scene.inChild;
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(scene.dir.path(), options);
  answerAtTerminal(terminal, "1", "131072");
  if (HasFatalFailure()) return;
  if (c.report) {
    ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
    ASSERT_TRUE(waitUntilReading(terminal.pid()));
    terminal.type("k");
  }
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit) << terminal.screen();
  EXPECT_EQ(*exit, (Exit{c.status, 0}));
  const std::string ending =
      quoted(progressLines(1, c.complete)) +
      (c.report ? reportPattern(c.report) + quoted("\r\n" + kKeyPrompt + "\r\n") : "") + "$";
  EXPECT_TRUE(std::regex_search(terminal.screen(), std::regex(ending))) << terminal.screen();
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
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

// One run per directory: the second one ends before its first prompt and touches nothing.
TEST(HostileRuns, SecondRunInTheSameDirectoryIsRefusedWhileTheFirstWaits) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.environment = {kXterm};
  const termios before = initialTerminalSettings();
  PseudoTerminal first(dir.path(), options);
  ASSERT_TRUE(first.waitFor("low = ")) << first.screen();

  const RunResult second = runTonerom(dir.path(), kAnswers);
  EXPECT_EQ(second.exit, (Exit{1, 0}));
  EXPECT_TRUE(std::regex_match(second.output, std::regex(reportPattern("Permission denied"))))
      << second.output;
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"working.wav"});
  EXPECT_TRUE(dir.read("working.wav") == randomInput());

  answerAtTerminal(first, "1", "131072");
  const auto exit = first.wait();
  ASSERT_TRUE(exit) << first.screen();
  EXPECT_EQ(*exit, (Exit{0, 0}));
  EXPECT_TRUE(first.screen().ends_with(progressLines(1, 16))) << first.screen();
  EXPECT_TRUE(sameSettings(first.settings(), before));
  expectListings(dir.path(), randomInput(), 16, std::nullopt);
  EXPECT_TRUE(dir.read("working.wav") == randomInput());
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
  options.environment = {kXterm};
  options.inChild = withoutCoreFiles;
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("12")) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));
  ASSERT_TRUE(isRaw(terminal.settings()));
  ::kill(terminal.pid(), signal);
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit) << "still running after the signal";
  EXPECT_EQ(*exit, (Exit{-1, signal}));
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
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
    options.environment = {kXterm};
    options.inChild = withoutCoreFiles;
    const termios before = initialTerminalSettings();
    PseudoTerminal terminal(dir.path(), options);
    ASSERT_TRUE(terminal.waitFor(kKeyPrompt)) << terminal.screen();
    ASSERT_TRUE(waitUntilReading(terminal.pid()));
    ASSERT_TRUE(isRaw(terminal.settings()));
    ::kill(terminal.pid(), signal);
    const auto exit = terminal.wait();
    ASSERT_TRUE(exit) << "still running after the signal";
    EXPECT_EQ(*exit, (Exit{-1, signal}));
    EXPECT_TRUE(sameSettings(terminal.settings(), before));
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
void finishAfterTheStop(PseudoTerminal& terminal, const termios& before, const TempDir& dir) {
  terminal.type("5\r");
  ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
  terminal.type("130\r");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit) << terminal.screen();
  EXPECT_EQ(*exit, (Exit{0, 0}));
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
  expectListings(dir.path(), randomInput(), 16, std::nullopt, 125, 130);
}

TEST(HostileStop, StoppedAtAPromptAndContinuedInACookedTerminal) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.environment = {kXterm};
  options.inChild = keepGroupUnderAShell;
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("12")) << terminal.screen();
  ASSERT_TRUE(waitUntilReading(terminal.pid()));

  ::kill(terminal.pid(), SIGTSTP);
  const auto stopped = waitForStop(terminal.pid());
  ASSERT_TRUE(stopped) << "not stopped";
  ASSERT_TRUE(WIFSTOPPED(*stopped)) << exitFromWaitStatus(*stopped);
  EXPECT_EQ(WSTOPSIG(*stopped), SIGTSTP);
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
  terminal.settle(100ms);
  EXPECT_TRUE(terminal.screen().ends_with(kTerminalShape)) << terminal.screen();

  // As a shell leaves the terminal for its own prompt.
  TerminalOf outside(terminal.pid());
  ASSERT_TRUE(outside.set(before));
  const std::size_t mark = terminal.screen().size();
  ::kill(terminal.pid(), SIGCONT);
  ASSERT_TRUE(terminal.waitUntil([&](const std::string&) { return isRaw(terminal.settings()); }))
      << "raw mode not taken back";
  ASSERT_TRUE(terminal.waitUntil([&](const std::string& screen) {
    return std::regex_search(screen.substr(mark), drawnOnANewRow("low = ", "12"));
  })) << terminal.screen().substr(mark);
  finishAfterTheStop(terminal, before, dir);
}

// Started as its session's leader, as a terminal window starts a program, the stop never
// happens: the prompt must still take its answer.
TEST(HostileStop, StopThatTheSystemDropsLeavesThePromptWorking) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.environment = {kXterm};
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(dir.path(), options);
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
  finishAfterTheStop(terminal, before, dir);
}

TEST(HostileStop, ResizeDrawsThePromptAndAnswerOnANewRow) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.environment = {kXterm};
  PseudoTerminal terminal(dir.path(), options);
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
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit) << terminal.screen();
  EXPECT_EQ(*exit, (Exit{0, 0}));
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
  options.environment = {kXterm};
  options.inChild = [] {
    termios settings{};
    ::tcgetattr(0, &settings);
    settings.c_cc[VERASE] = '#';
    ::tcsetattr(0, TCSANOW, &settings);
  };
  termios before = initialTerminalSettings();
  before.c_cc[VERASE] = '#';
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("1#2\r");
  ASSERT_TRUE(terminal.waitFor("\r\nRedo from start\r\nlow = ")) << terminal.screen();
  EXPECT_NE(terminal.screen().find("1#2"), std::string::npos) << terminal.screen();
  terminal.type("3\r");
  ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
  terminal.type("4\r");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit) << terminal.screen();
  EXPECT_EQ(*exit, (Exit{0, 0}));
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
  expectListings(dir.path(), randomInput(), 16, std::nullopt, 3, 4);
}

// A dumb terminal gets no control sequences: Left is a backspace over the row. It is most often
// an editor's buffer, which ends each line with LF.
TEST(HostileKeys, DumbTerminalEditsWithoutSequencesAndTakesLineFeedAsEnter) {
  TempDir dir;
  dir.write("working.wav", randomInput());
  TerminalOptions options;
  options.environment = {"TERM=dumb"};
  const termios before = initialTerminalSettings();
  PseudoTerminal terminal(dir.path(), options);
  ASSERT_TRUE(terminal.waitFor("low = ")) << terminal.screen();
  terminal.type("12");
  ASSERT_TRUE(terminal.waitFor("low = 12")) << terminal.screen();
  terminal.type("\x1b[D");
  terminal.type("3\r");  // over the 2: overwrite is the mode every answer starts in
  ASSERT_TRUE(terminal.waitFor("high = ")) << terminal.screen();
  terminal.type("20\n");
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit) << terminal.screen();
  EXPECT_EQ(*exit, (Exit{0, 0}));
  const std::string& screen = terminal.screen();
  EXPECT_EQ(screen.find('\x1b', screen.find("low = ")), std::string::npos) << screen;
  EXPECT_TRUE(sameSettings(terminal.settings(), before));
  expectListings(dir.path(), randomInput(), 16, std::nullopt, 13, 20);
}

}  // namespace
}  // namespace tonerom::testing
