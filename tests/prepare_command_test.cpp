// --prepare in-process, through the fault Env: what it writes and says, and that a failure at
// any step leaves the old working.wav as it was and no temporary file behind.
#include "preparation/command.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "info/plain_wave.h"
#include "support/fault_env.h"
#include "support/run_binary.h"
#include "support/scripted_console.h"
#include "support/sound.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

using testing::Call;
using testing::FaultEnv;
using testing::TempDir;

// The tool's place is that of the built binary, so that the sound module is found beside it.
class ModuleConsole final : public testing::ScriptedConsole {
 public:
  ModuleConsole() : ScriptedConsole("") {}
  std::string executable = testing::toneromBinary();
  os::Result<std::string> executablePath() override { return {executable}; }
};

// The fault Env in a directory of the test's over that console: standard output and error
// kept, signal settings recorded.
class PrepareEnv final : public FaultEnv {
 public:
  explicit PrepareEnv(const std::filesystem::path& directory)
      : PrepareEnv(directory, std::make_unique<ModuleConsole>()) {}

  const std::string& out() const { return console_->transcript(); }
  const std::string& err() const { return console_->errors(); }
  ModuleConsole& console() { return *console_; }

 private:
  PrepareEnv(const std::filesystem::path& directory, std::unique_ptr<ModuleConsole> console)
      : FaultEnv(directory, *console), console_(std::move(console)) {}

  std::unique_ptr<ModuleConsole> console_;
};

class PrepareCommand : public testing::SoundSourceTest {
 protected:
  PrepareCommand() : SoundSourceTest("tone.wav", "-n -r 22050 -b 16 -c 2 @ synth 1 sine 1000") {}

  PrepareSettings prepareLine(bool force = false) const {
    PrepareSettings line;
    line.source = source_;
    line.force = force;
    return line;
  }

  PrepareEnv env_{dir_.path()};
};

TEST_F(PrepareCommand, WritesTheInputAndTellsTheAnswers) {
  EXPECT_FALSE(prepareInput(env_, prepareLine(), isPlainWaveFile)) << env_.err();
  EXPECT_EQ(env_.err(), "");
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"working.wav"});
  const std::string written = dir_.read("working.wav");
  EXPECT_EQ(written.size(), 44U + 8000U);
  EXPECT_EQ(written.substr(0, 4), "RIFF");
  EXPECT_NE(env_.out().find("tone.wav: WAV, Signed 16 bit PCM,\n  2 channels, 22050 Hz, 1.000 s\n"),
            std::string::npos)
      << env_.out();
  EXPECT_NE(env_.out().find("  low = 45\n  high = 8044\n"), std::string::npos) << env_.out();
  EXPECT_EQ(env_.stillOpen(), std::vector<std::string>{});
  EXPECT_EQ(env_.console().signalsLeftChanged(), std::vector<int>{});
  // The new file before its name is given, and the directory after the rename.
  EXPECT_EQ(env_.calls(Call::Sync), 2);
}

// Without --force an existing input stays; with it, even the input itself as the source_ is
// converted, as the rename makes that safe.
TEST_F(PrepareCommand, ReplacesAnInputOnlyWithForce) {
  dir_.write("working.wav", "old bytes");
  EXPECT_TRUE(prepareInput(env_, prepareLine(), isPlainWaveFile));
  EXPECT_EQ(env_.err(), "tonerom: working.wav exists; --force replaces it\n");
  EXPECT_EQ(env_.out(), "");
  EXPECT_EQ(dir_.read("working.wav"), "old bytes");

  std::filesystem::copy_file(source_, dir_ / "working.wav",
                             std::filesystem::copy_options::overwrite_existing);
  PrepareSettings inPlace = prepareLine(true);
  inPlace.source = (dir_ / "working.wav").string();
  PrepareEnv again(dir_.path());
  EXPECT_FALSE(prepareInput(again, inPlace, isPlainWaveFile)) << again.err();
  EXPECT_EQ(dir_.read("working.wav").size(), 44U + 8000U);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"working.wav"});
}

// Each step of the writing fails in turn, on both roads: the unnamed temporary and, where the
// file system offers none, the named one. The old file is kept, no temporary is left, and the
// line on standard error names the file and the reason.
TEST_F(PrepareCommand, AFailureAtAnyStepChangesNothing) {
  struct Case {
    Call call{};
    int error = 0;
    const char* reason = "";
    bool unnamed = false;
    const char* file = "";
  };
  const Case cases[] = {
      {Call::CreateExclusive, EACCES, "Permission denied", false},
      {Call::SetPermissions, EPERM, "Operation not permitted", true},
      {Call::Write, ENOSPC, "No space left on device", true, "(unnamed)"},
      {Call::Write, ENOSPC, "No space left on device", false, ".tmp"},
      {Call::Write, EFBIG, "File too large", true, "(unnamed)"},
      {Call::Sync, EIO, "Input/output error", true, "(unnamed)"},
      {Call::Sync, EIO, "Input/output error", false, ".tmp"},
      {Call::LinkUnnamed, ENOSPC, "No space left on device", true},
      {Call::Close, EDQUOT, "Disk quota exceeded", true, ".tmp"},
      {Call::Close, EDQUOT, "Disk quota exceeded", false, ".tmp"},
      {Call::Rename, EXDEV, "Invalid cross-device link", true},
      {Call::Rename, EXDEV, "Invalid cross-device link", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reason) + (c.unnamed ? ", unnamed" : ", named"));
    TempDir here;
    here.write("working.wav", "old bytes");
    PrepareEnv faulty(here.path());
    if (!c.unnamed) faulty.fail(Call::CreateUnnamed, 1, EOPNOTSUPP);
    faulty.fail(c.call, 1, c.error, c.file);
    EXPECT_TRUE(prepareInput(faulty, prepareLine(true), isPlainWaveFile));
    EXPECT_EQ(faulty.fired(), c.unnamed ? 1 : 2);
    EXPECT_EQ(faulty.err(),
              "tonerom: working.wav: " + std::string(c.reason) + "; nothing was changed\n");
    EXPECT_EQ(faulty.out(), "");
    EXPECT_EQ(here.read("working.wav"), "old bytes");
    EXPECT_EQ(here.names(), std::vector<std::string>{"working.wav"});
    EXPECT_EQ(faulty.console().signalsLeftChanged(), std::vector<int>{});
  }
}

// --force keeps the permission bits of the file it replaces, of a link's target and never of
// the link; a new working.wav, or one whose link points nowhere, gets the listings' mode.
TEST_F(PrepareCommand, ForceKeepsTheModeOfTheFileItReplaces) {
  namespace fs = std::filesystem;
  const mode_t umask = ::umask(022);
  ::umask(umask);
  const auto listingsMode = static_cast<fs::perms>(0666 & ~umask);
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    fs::perms expected;
    bool givenAway = false;  // owned by nobody:nogroup, which only root may keep
  };
  const Case cases[] = {
      {"0600",
       [](const TempDir& d) {
         d.write("working.wav", "old");
         fs::permissions(d / "working.wav", fs::perms(0600));
       },
       fs::perms(0600)},
      {"0640 behind a link",
       [this](const TempDir& d) {
         testing::writeFile(sources_ / "target.wav", "old");
         fs::permissions(sources_ / "target.wav", fs::perms(0640));
         fs::create_symlink(sources_ / "target.wav", d / "working.wav");
       },
       fs::perms(0640)},
      {"0400, not readable to others",
       [](const TempDir& d) {
         d.write("working.wav", "old");
         fs::permissions(d / "working.wav", fs::perms(0400));
       },
       fs::perms(0400)},
      {"none there", [](const TempDir&) {}, listingsMode},
      {"0640 of nobody:nogroup",
       [](const TempDir& d) {
         d.write("working.wav", "old");
         fs::permissions(d / "working.wav", fs::perms(0640));
         ASSERT_EQ(::chown((d / "working.wav").c_str(), 65534, 65534), 0);
       },
       fs::perms(0640), true},
      {"a dangling link",
       [this](const TempDir& d) { fs::create_symlink(sources_ / "gone.wav", d / "working.wav"); },
       listingsMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.givenAway && ::geteuid() != 0) continue;
    TempDir here;
    c.prepare(here);
    PrepareEnv env(here.path());
    EXPECT_FALSE(prepareInput(env, prepareLine(true), isPlainWaveFile)) << env.err();
    EXPECT_FALSE(fs::is_symlink(here / "working.wav"));
    EXPECT_EQ(fs::status(here / "working.wav").permissions(), c.expected);
    struct stat made {};
    ASSERT_EQ(::stat((here / "working.wav").c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, c.givenAway ? 65534U : ::geteuid());
    EXPECT_EQ(made.st_gid, c.givenAway ? 65534U : ::getegid());
    EXPECT_EQ(here.names(), std::vector<std::string>{"working.wav"});
  }
}

// Under the directory's lock, what a killed run or --prepare left of its temporaries is
// removed; a file that only looks like one stays, and so does one of such a name that no run of
// this user's made: a directory, a link, another user's file.
TEST_F(PrepareCommand, RemovesTheTemporariesAKilledRunLeft) {
  for (const char* left : {".working.wav.4242.tmp", ".working.wav.4242.3.tmp", ".blck_0.bin.17.tmp",
                           ".blck_F.hex.99999.tmp"}) {
    dir_.write(left, "left");
  }
  for (const char* kept : {".working.wav.tmp", ".working.wav.x1.tmp", "blck_0.bin.17.tmp",
                           ".blck_G.bin.17.tmp", ".notes.4242.tmp"}) {
    dir_.write(kept, "kept");
  }
  std::filesystem::create_directory(dir_ / ".blck_1.bin.17.tmp");
  std::filesystem::create_symlink("blck_0.bin.17.tmp", dir_ / ".blck_2.bin.17.tmp");
  dir_.write(".working.wav.4343.tmp", "another user's");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir_ / ".working.wav.4343.tmp").c_str(), 65534, 65534), 0);
  }
  EXPECT_FALSE(prepareInput(env_, prepareLine(), isPlainWaveFile)) << env_.err();
  std::vector<std::string> kept = {
      ".blck_1.bin.17.tmp", ".blck_2.bin.17.tmp",  ".blck_G.bin.17.tmp", ".notes.4242.tmp",
      ".working.wav.tmp",   ".working.wav.x1.tmp", "blck_0.bin.17.tmp",  "working.wav"};
  if (root) kept.insert(kept.begin() + 4, ".working.wav.4343.tmp");
  EXPECT_EQ(dir_.names(), kept);
}

TEST_F(PrepareCommand, RefusalsBeforeAnythingIsWritten) {
  // A source_ the library cannot read: its reason in plain words, with the name as given.
  testing::writeFile(sources_ / "notes.txt", "no sound in here\n");
  PrepareSettings text = prepareLine();
  text.source = (sources_ / "notes.txt").string();
  EXPECT_TRUE(prepareInput(env_, text, isPlainWaveFile));
  EXPECT_EQ(env_.err(), "tonerom: " + text.source + ": not a sound file this tool reads\n");
  EXPECT_TRUE(dir_.names().empty());

  // A directory: said as the system says it.
  PrepareEnv directory(dir_.path());
  PrepareSettings folder = prepareLine();
  folder.source = sources_.path().string();
  EXPECT_TRUE(prepareInput(directory, folder, isPlainWaveFile));
  EXPECT_EQ(directory.err(), "tonerom: " + folder.source + ": Is a directory\n");
  EXPECT_TRUE(dir_.names().empty());

  // No sound module where the tool lies.
  PrepareEnv moved(dir_.path());
  moved.console().executable = (sources_ / "bin" / "tonerom").string();
  EXPECT_TRUE(prepareInput(moved, prepareLine(), isPlainWaveFile));
  EXPECT_TRUE(moved.err().starts_with("tonerom: the sound module of --prepare cannot be loaded: "))
      << moved.err();
  // A WAV source is read by the module that loads no sound library.
  EXPECT_NE(moved.err().find("prepare_wav.so"), std::string::npos) << moved.err();
  EXPECT_TRUE(dir_.names().empty());
}

// The decoder's child cannot be had: the source's name and the reason, and nothing changed.
TEST_F(PrepareCommand, ADecoderThatCannotBeStartedChangesNothing) {
  struct Case {
    Call call;
    int error;
    std::string file;
    std::string line;
  };
  const Case cases[] = {
      {Call::MapShared, ENOMEM, {}, "the decoder cannot be started: Cannot allocate memory"},
      {Call::MakePipe, EMFILE, {}, "the decoder cannot be started: Too many open files"},
      {Call::StartChild,
       EAGAIN,
       {},
       "the decoder cannot be started: Resource temporarily unavailable"},
      // Its word cannot be read: it is not believed to have come.
      {Call::Read, EIO, "(pipe read)", "the decoder was lost: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir here;
    here.write("working.wav", "old bytes");
    PrepareEnv faulty(here.path());
    faulty.fail(c.call, 1, c.error, c.file);
    EXPECT_TRUE(prepareInput(faulty, prepareLine(true), isPlainWaveFile));
    EXPECT_EQ(faulty.fired(), 1);
    EXPECT_EQ(faulty.err(), "tonerom: " + source_ + ": " + c.line + "; nothing was changed\n");
    EXPECT_EQ(here.read("working.wav"), "old bytes");
    EXPECT_EQ(here.names(), std::vector<std::string>{"working.wav"});
    // A child that was started is killed and waited for: none is left.
    EXPECT_EQ(faulty.calls(Call::WaitChild), c.call == Call::Read ? 1 : 0);
    EXPECT_TRUE(faulty.stillOpen().empty());
  }
}

// Once the child's word has come, what it handed over is the tool's: a child that cannot be
// waited for then changes nothing, and is still killed and waited for.
TEST_F(PrepareCommand, TheDecodersWordIsWhatCounts) {
  dir_.write("working.wav", "old bytes");
  PrepareEnv faulty(dir_.path());
  faulty.fail(Call::WaitChild, 1, ECHILD);
  EXPECT_FALSE(prepareInput(faulty, prepareLine(true), isPlainWaveFile)) << faulty.err();
  EXPECT_EQ(faulty.fired(), 1);
  EXPECT_NE(dir_.read("working.wav"), "old bytes");
  EXPECT_EQ(faulty.calls(Call::WaitChild), 1);
  EXPECT_TRUE(faulty.stillOpen().empty());
}

// Another run holds the directory's lock: --prepare waits for nobody and changes nothing.
TEST_F(PrepareCommand, TakesTheLockAsARunDoes) {
  dir_.write("working.wav", "old bytes");
  const int held = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(prepareInput(env_, prepareLine(true), isPlainWaveFile));
  EXPECT_EQ(env_.err(), "tonerom: another run of tonerom works in this directory\n");
  EXPECT_EQ(dir_.read("working.wav"), "old bytes");
  ::close(held);
}

// A lock refused for any other reason (a directory that may not be read, no locks on this file
// system) refuses --prepare as it refuses a run, before anything is changed: --force replaces
// nothing, and no child is started.
TEST_F(PrepareCommand, NoPreparationWithoutTheLock) {
  for (const int error : {EACCES, ENOLCK}) {
    SCOPED_TRACE(std::strerror(error));
    TempDir here;
    here.write("working.wav", "old bytes");
    PrepareEnv faulty(here.path());
    faulty.fail(Call::LockDirectory, 1, error);
    EXPECT_TRUE(prepareInput(faulty, prepareLine(true), isPlainWaveFile));
    EXPECT_EQ(faulty.err(), "tonerom: .: " + std::string(std::strerror(error)) +
                                " (a run needs to lock the directory)\n");
    EXPECT_EQ(here.read("working.wav"), "old bytes");
    EXPECT_EQ(here.names(), std::vector<std::string>{"working.wav"});
    EXPECT_EQ(faulty.calls(Call::StartChild), 0);
    EXPECT_TRUE(faulty.stillOpen().empty());
  }
}

// The summary that standard output does not take: the file is written, and both lines say so.
TEST_F(PrepareCommand, ASummaryNotTakenIsAWriteError) {
  env_.fail(Call::Write, 1, ENOSPC, "fd=1");
  EXPECT_TRUE(prepareInput(env_, prepareLine(), isPlainWaveFile));
  EXPECT_EQ(env_.err(),
            "tonerom: working.wav was replaced; what it holds could not be told\n"
            "tonerom: write error: No space left on device\n");
  EXPECT_EQ(dir_.read("working.wav").size(), 44U + 8000U);
}

// The loader's refusal of the module, in the words that mend it.
TEST(ModuleLoadReason, NamesTheMissingLibraryAndItsPackage) {
  const struct {
    const char* loader;
    const char* said;
  } kCases[] = {
      {"libsndfile.so.1: cannot open shared object file: No such file or directory",
       "libsndfile.so.1 is missing; apt-get install libsndfile1 installs it"},
      {"libsoxr.so.0: cannot open shared object file: No such file or directory",
       "libsoxr.so.0 is missing; apt-get install libsoxr0 installs it"},
      {"libseccomp.so.2: cannot open shared object file: No such file or directory",
       "libseccomp.so.2 is missing; apt-get install libseccomp2 installs it"},
      {"libFLAC.so.12: cannot open shared object file: No such file or directory",
       "libFLAC.so.12 is missing; apt-get install -f installs it"},
      {"libsndfile.so.1: cannot open shared object file",
       "libsndfile.so.1 is missing; apt-get install libsndfile1 installs it"},
      // The module's own path, and any other reason, as the loader says them.
      {"/usr/libexec/tonerom/prepare.so: cannot open shared object file: No such file or "
       "directory",
       "/usr/libexec/tonerom/prepare.so: cannot open shared object file: No such file or "
       "directory"},
      {"prepare.so: undefined symbol: sf_open", "prepare.so: undefined symbol: sf_open"},
  };
  for (const auto& c : kCases) EXPECT_EQ(moduleLoadReason(c.loader), c.said) << c.loader;
}

}  // namespace
}  // namespace tonerom
