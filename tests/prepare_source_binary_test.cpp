// --prepare's source and module through the built binary: a source opened once and read as the
// stream it is, lengths only as the source had them, and a module found only where the tool's
// own lies and loaded only when no other user could have changed it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/host.h"
#include "support/run_binary.h"
#include "support/sound.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kPrivate = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;

class PrepareSource : public SoundSourceTest {};

// Through a pipe, each length is the one the source had: what was decoded when its end was read,
// "at least" what was read when it was not, and a shorter end than the header said is named.
TEST_F(PrepareSource, AStreamStatesNoLengthItDidNotHave) {
  const std::string tone = make("tone.wav", "-n -r 22050 -b 16 -c 2 @ synth 1 sine 440");
  const std::string song = make("song.wav", "-n -r 44100 -b 16 -c 2 @ synth 30 sine 440");
  std::string truncated = readFile(tone).substr(0, 44 + 4 * 11025);
  std::string placeholder = readFile(tone);
  for (const std::size_t at : {4U, 40U}) placeholder.replace(at, 4, "\xff\xff\xff\xff");
  // As sox writes a header to a pipe when it cannot know the length.
  std::string streamed = readFile(tone);
  for (const std::size_t at : {4U, 40U})
    streamed.replace(at, 4, std::string("\x00\xf0\xff\x7f", 4));
  struct Case {
    const char* name;
    std::string input;
    const char* length;  // in the summary
    const char* error;
  };
  const Case cases[] = {
      {"placeholder sizes", placeholder, "22050 Hz, 1.000 s\n", ""},
      {"sizes of a streaming writer", streamed, "22050 Hz, 1.000 s\n", ""},
      {"a short end", truncated, "22050 Hz, 0.500 s\n",
       "tonerom: -: ends after 11025 of 22050 frames\n"},
      {"longer than the run", readFile(song), "44100 Hz, at least 16.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "working.wav");
    RunOptions options;
    options.input = c.input;
    options.inputAsPipe = true;
    const RunResult result = run({"--prepare", "-"}, options);
    EXPECT_EQ(result.exit, (Exit{0, 0})) << result.error;
    EXPECT_EQ(result.error, c.error);
    EXPECT_NE(result.output.find(c.length), std::string::npos) << result.output;
    // Of a stream cut short nothing tells which rate would keep all of it.
    EXPECT_EQ(result.output.find("keeps the whole sound"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("would keep the whole sound"), std::string::npos) << result.output;
  }
  // The same file as a file: its length is known, and so is the rate that keeps it.
  const RunResult file = run({"--prepare", song, "--force"});
  EXPECT_NE(file.output.find("30.000 s\n"), std::string::npos) << file.output;
  EXPECT_NE(file.output.find("--rate 4367 would keep the whole sound."), std::string::npos);
}

// A format that must seek is refused on a pipe with a reason of its own; one that can stream is
// read from a FIFO by one open, which its writer sees as a reader that stays.
TEST_F(PrepareSource, APipeAndAFifoAreReadByOneOpen) {
  const std::string flac = make("tone.flac", "-n -r 22050 -b 16 -c 1 @ synth 1 sine 440");
  RunOptions piped;
  piped.input = readFile(flac);
  piped.inputAsPipe = true;
  const RunResult refused = run({"--prepare", "/dev/stdin"}, piped);
  EXPECT_EQ(refused.exit, (Exit{1, 0}));
  EXPECT_EQ(refused.error, "tonerom: /dev/stdin: this format cannot be read from a pipe\n");
  EXPECT_FALSE(fs::exists(dir_ / "working.wav"));

  const std::string tone = make("tone.wav", "-n -r 22050 -b 16 -c 1 @ synth 1 sine 440");
  const fs::path fifo = sources_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer ends by SIGPIPE if the tool opens the FIFO twice and closes it once between.
  const std::string writer = "cat " + shellQuote(tone) + " > " + shellQuote(fifo.string()) +
                             "; echo $? > " + shellQuote((sources_ / "writer").string());
  int fed = -1;
  std::thread feeding([&] { fed = std::system(writer.c_str()); });
  const RunResult read = run({"--prepare", fifo.string()});
  feeding.join();
  EXPECT_EQ(fed, 0);
  EXPECT_EQ(read.exit, (Exit{0, 0})) << read.error;
  EXPECT_NE(read.output.find("22050 Hz, 1.000 s\n"), std::string::npos) << read.output;
  EXPECT_EQ(readFile(sources_ / "writer"), "0\n");
}

// The module only beside the build tree's tool, and only one that nobody else could have put
// there or changed; the installed tool's only in its library directory, relative to its real path.
TEST_F(PrepareSource, TheModuleIsLoadedOnlyFromItsOwnSafePlace) {
  const std::string tone = make("tone.wav", "-n -r 8000 -b 16 -c 1 @ synth 0.1 sine 440");
  TempDir place;
  const fs::path bin = place / "usr" / "bin";
  const fs::path library = place / "usr" / "libexec" / "tonerom";
  fs::create_directories(bin);
  fs::create_directories(library);
  for (fs::path at = bin; at != place.path(); at = at.parent_path()) fs::permissions(at, kPrivate);
  fs::permissions(library, kPrivate);
  fs::copy_file(toneromBinary(), bin / "tonerom");
  // A WAV tone: the module without the sound file library is the one looked for.
  fs::copy_file(PREPARE_PLUGIN_PATH, library / "prepare.so");
  fs::copy_file(PREPARE_WAV_PLUGIN_PATH, library / "prepare_wav.so");
  const std::string module = (library / "prepare_wav.so").string();
  // The build tree's tool does not look where an installed one would.
  RunOptions built;
  built.binary = (bin / "tonerom").string();
  const RunResult beside = run({"--prepare", tone, "--force"}, built);
  EXPECT_EQ(beside.exit, (Exit{1, 0}));
  EXPECT_EQ(beside.error, "tonerom: the sound module of --prepare cannot be loaded: " +
                              (bin / "prepare_wav.so").string() + ": No such file or directory\n");

  // The installed tool, reached through a link: its real place counts.
  fs::copy_file(fs::path(toneromBinary()).parent_path() / "installed" / "tonerom", bin / "tonerom",
                fs::copy_options::overwrite_existing);
  fs::create_symlink(bin / "tonerom", place / "elsewhere");
  RunOptions installed;
  installed.binary = (place / "elsewhere").string();
  const RunResult loaded = run({"--prepare", tone, "--force"}, installed);
  EXPECT_EQ(loaded.exit, (Exit{0, 0})) << loaded.error;

  struct Case {
    const char* name;
    fs::path changed;
    fs::perms permissions;
    bool otherOwner;
    std::string error;
  };
  const Case cases[] = {
      {"a module others may write", library / "prepare_wav.so",
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write, false,
       "tonerom: " + module + ": writable by others; not loaded\n"},
      {"a module its group may write", library / "prepare_wav.so",
       fs::perms::owner_read | fs::perms::group_write, false,
       "tonerom: " + module + ": writable by others; not loaded\n"},
      {"a directory others may write", library, fs::perms::all, false,
       "tonerom: " + library.string() + ": writable by others; not loaded\n"},
      {"a module of another user", library / "prepare_wav.so", fs::perms::owner_read, true,
       "tonerom: " + module + ": owned by another user; not loaded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::perms before = fs::status(c.changed).permissions();
    fs::permissions(c.changed, c.permissions);
    if (c.otherOwner && (::getuid() != 0 || ::chown(c.changed.c_str(), 65534, 65534) != 0)) {
      fs::permissions(c.changed, before);
      continue;  // only root can give a file away
    }
    const RunResult refused = run({"--prepare", tone, "--force"}, installed);
    EXPECT_EQ(refused.exit, (Exit{1, 0}));
    EXPECT_EQ(refused.error, c.error);
    fs::permissions(c.changed, before);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(c.changed.c_str(), ::getuid(), ::getgid()), 0);
    }
  }
}

// Each module shows the tool its entry point and nothing else.
TEST_F(PrepareSource, TheModuleExportsItsEntryAlone) {
  if (!onPath("nm")) GTEST_SKIP() << "nm is missing (package binutils)";
  for (const char* module : {PREPARE_PLUGIN_PATH, PREPARE_WAV_PLUGIN_PATH}) {
    const std::string exports = capture("nm -D --defined-only " + shellQuote(module) + " 2>&1");
    EXPECT_EQ(exports.substr(exports.find(' ') + 1), "T toneromPrepareV2\n") << exports;
  }
}

}  // namespace
}  // namespace tonerom::testing
