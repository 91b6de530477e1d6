// The built tool where its surroundings are not the usual: a directory that may be written and
// searched but not read, no /proc, SIGCHLD ignored by the caller, a small stack. Each command
// either does all it does elsewhere, or ends with status 1 and one line having changed nothing.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/sanitizers.h"
#include "support/sound.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAnswers = "45\n8044\n";

// Every file of the directory and its bytes.
std::map<std::string, std::string> contentsOf(const TempDir& dir) {
  std::map<std::string, std::string> all;
  for (const std::string& name : dir.names()) all[name] = dir.read(name);
  return all;
}

class Surroundings : public SoundSourceTest {
 protected:
  Surroundings()
      : SoundSourceTest("song.wav", "-n -r 22050 -b 16 -c 2 @ synth 1 sine 440 vol 0.5") {}

  void SetUp() override {
    SoundSourceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Readable by the user the tests switch to.
    fs::permissions(sources_.path(), fs::perms(0755));
    fs::permissions(source_, fs::perms(0644));
  }
};

// A directory that may be written and searched but not read cannot be locked: every command
// that would lock it is refused before it creates or changes anything, --prepare --force too.
TEST_F(Surroundings, ADirectoryThatCannotBeReadIsRefusedBeforeAnyChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "switches to another user with setpriv: only as root";
  const std::string refused = "tonerom: .: Permission denied (a run needs to lock the directory)\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool inputThere;
    std::string report;  // on standard output
  };
  const std::string runReport =
      "\r\nPath/File access error in module TONEROM  at address 95A8:0B62\r\n";
  const Case cases[] = {
      {"a run", {}, true, runReport},
      {"a run without working.wav", {}, false, runReport},
      {"a run with images", {"--bin", "--hex", "--preview"}, true, runReport},
      {"--prepare", {"--prepare", source_}, false, ""},
      {"--prepare --force", {"--prepare", source_, "--force"}, true, ""},
      {"--prepare --bin", {"--prepare", source_, "--bin"}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.inputThere) dir.write("working.wav", "old bytes");
    const auto before = contentsOf(dir);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      fs::permissions(entry, fs::perms(0666));
    }
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    fs::permissions(dir.path(), fs::perms(0333));
    RunOptions options;
    options.input = kAnswers;
    options.arguments = c.arguments;
    options.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const RunResult run = runTonerom(dir.path(), options);
    fs::permissions(dir.path(), fs::perms(0755));
    EXPECT_EQ(run.exit, (Exit{1, 0})) << run.error;
    EXPECT_EQ(run.output, c.report);
    EXPECT_EQ(run.error, refused);
    EXPECT_EQ(contentsOf(dir), before);
  }
}

// In a mount namespace of its own, /proc hidden under an empty file system; false where the
// system allows none (not root), so that the test can be skipped.
void hideProc() {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
    ::_exit(77);
  }
}

bool procCanBeHidden() {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    hideProc();
    ::_exit(::access("/proc/self", F_OK) == 0 ? 1 : 0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Without /proc every command gives the files and lines it gives with it: the images through
// named temporaries, the module found beside the build tree's tool.
TEST_F(Surroundings, WithoutProcEveryCommandDoesWhatItDoesWithIt) {
  // The sanitizers' runtime reads the process's maps from /proc before the tool starts.
  if (kSanitized) GTEST_SKIP() << "the sanitizers' runtime needs /proc";
  if (!procCanBeHidden()) GTEST_SKIP() << "no mount namespace can be made here (not root)";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"a run with every image", {"--bin", "--hex", "--preview"}},
      {"a run with 64 KiB chips", {"--bin", "--hex", "--chip", "64KiB"}},
      {"--prepare", {"--prepare", source_}},
      {"--prepare with images", {"--prepare", source_, "--bin", "--preview"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir with;
    TempDir without;
    for (const TempDir* dir : {&with, &without}) {
      if (c.arguments.front() != "--prepare") dir->write("working.wav", std::string(9000, 'x'));
    }
    RunOptions options;
    options.input = kAnswers;
    options.arguments = c.arguments;
    const RunResult expected = runTonerom(with.path(), options);
    ASSERT_EQ(expected.exit, (Exit{0, 0})) << expected.error;
    options.inChild = hideProc;
    const RunResult run = runTonerom(without.path(), options);
    EXPECT_EQ(run.exit, (Exit{0, 0})) << run.error;
    EXPECT_EQ(run.output, expected.output);
    EXPECT_EQ(run.error, expected.error);
    EXPECT_EQ(contentsOf(without), contentsOf(with));
  }
}

// A caller that ignores SIGCHLD would have the system reap the decoder's child: its status is
// read all the same, and a decoder killed by a signal is told as that.
TEST_F(Surroundings, SigchldIgnoredByTheCallerStillGivesTheDecodersEnd) {
  // Not a plain WAV file: the sound file library reads it, whose calls the shim takes over.
  const std::string aiff = (sources_ / "song.aiff").string();
  ASSERT_TRUE(runSox("-n -r 22050 -b 16 -c 2 " + aiff + " synth 1 sine 440 vol 0.5"));
  struct Case {
    const char* behaviour;
    Exit exit;
    std::string error;
  };
  const Case cases[] = {
      {"", Exit{0, 0}, ""},
      {"crash", Exit{1, 0},
       "tonerom: " + aiff + ": the decoder failed (Segmentation fault); nothing was changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    // The sanitized child reports a crash its own way.
    if (kSanitized && c.exit.code != 0) continue;
    TempDir dir;
    RunOptions options;
    options.arguments = {"--prepare", aiff};
    options.environment = {"LD_PRELOAD=" DECODER_SHIM_PATH,
                           "TONEROM_DECODER=" + std::string(c.behaviour),
                           asanOptionsWithShimFirst()};
    options.inChild = [] { ::signal(SIGCHLD, SIG_IGN); };
    const RunResult run = runTonerom(dir.path(), options);
    EXPECT_EQ(run.exit, c.exit) << run.error;
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(dir.exists("working.wav"), c.exit.code == 0);
  }
}

// At a stack limit at which a run starts, --prepare works where the hard limit lets it raise
// its own, and is refused in one line where it does not.
TEST_F(Surroundings, ASmallStackPreparesOrIsRefusedInOneLine) {
  struct Case {
    rlim_t soft;
    rlim_t hard;
    std::string error;
  };
  const Case cases[] = {
      {64 * 1024, RLIM_INFINITY, ""},
      {32 * 1024, 1024 * 1024, ""},
      {64 * 1024, 64 * 1024,
       "tonerom: the stack limit of 64 KiB is below the 256 KiB that --prepare needs\n"},
      {32 * 1024, 128 * 1024,
       "tonerom: the stack limit of 128 KiB is below the 256 KiB that --prepare needs\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.soft) + " " + std::to_string(c.hard));
    TempDir dir;
    dir.write("working.wav", "old bytes");
    RunOptions options;
    options.arguments = {"--prepare", source_, "--force"};
    options.inChild = [limit = rlimit{c.soft, c.hard}] { ::setrlimit(RLIMIT_STACK, &limit); };
    const RunResult run = runTonerom(dir.path(), options);
    EXPECT_EQ(run.exit, (Exit{c.error.empty() ? 0 : 1, 0})) << run.error;
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(dir.read("working.wav") == "old bytes", !c.error.empty());
  }
}

}  // namespace
}  // namespace tonerom::testing
