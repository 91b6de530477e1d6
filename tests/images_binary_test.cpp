// --bin and --hex through the built binary: the images are what the assemblers and srec_cat
// make of the listings, they are written as one set after the last listing, and a run that does
// not complete leaves the earlier run's set as it was: real signals, locks, descriptors and
// permissions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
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

RunResult runWith(const TempDir& dir, const std::vector<std::string>& arguments,
                  const std::string& answers, std::vector<std::string> environment = {}) {
  RunOptions options;
  options.input = answers;
  options.arguments = arguments;
  options.environment = std::move(environment);
  return runTonerom(dir.path(), options);
}

// The shim preloaded to fail the rules given; the sanitizer's runtime lets it come first.
std::vector<std::string> failing(const std::string& rules) {
  return {"LD_PRELOAD=" FAIL_SHIM_PATH, "TONEROM_FAIL=" + rules, asanOptionsWithShimFirst()};
}

// Twice, so that the second run overwrites the first one's images in place: each time the
// transcript is the plain run's, every .bin is what pasmo assembles of its listing and every
// .hex gives the same bytes back through srec_cat.
TEST(ImagesBinary, EveryImageIsWhatTheToolsMakeOfItsListing) {
  REQUIRE_PROGRAM("pasmo", "pasmo");
  REQUIRE_PROGRAM("srec_cat", "srecord");
  TempDir dir;
  dir.write("working.wav", distinctBytes(100000));
  const RunResult plain = runTonerom(dir.path(), "1000.5\r\n90000\r\n");
  ASSERT_EQ(plain.exit, (Exit{0, 0}));
  for (const char* answers : {"7\r\n120000\r\n", "1000.5\r\n90000\r\n"}) {
    SCOPED_TRACE(answers);
    const RunResult run = runWith(dir, {"--bin", "--hex"}, answers);
    ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;
    EXPECT_EQ(run.output.substr(run.output.find("block")),
              plain.output.substr(plain.output.find("block")));
    for (int block = 0; block < 16; ++block) {
      SCOPED_TRACE(block);
      const std::string bin = imageName(block, "bin");
      const std::string hex = imageName(block, "hex");
      const std::string command = "cd " + shellQuote(dir.path().string()) + " && pasmo --bin " +
                                  listingName(block) + " assembled >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0);
      EXPECT_EQ(dir.read(bin).size(), 8192U);
      EXPECT_TRUE(dir.read(bin) == dir.read("assembled"));
      EXPECT_TRUE(capture("srec_cat " + shellQuote((dir / hex).string()) +
                          " -intel -o - -binary") == dir.read(bin));
      const std::string text = dir.read(hex);
      EXPECT_EQ(text.size(), 23053U);
      EXPECT_TRUE(text.ends_with("\r\n:00000001FF\r\n"));
    }
  }
  // --hex alone writes no .bin.
  TempDir alone;
  alone.write("working.wav", distinctBytes(1000));
  ASSERT_EQ(runWith(alone, {"--hex"}, kAnswers).exit, (Exit{0, 0}));
  EXPECT_TRUE(alone.exists("blck_F.hex"));
  EXPECT_FALSE(alone.exists("blck_0.bin"));
}

// Every image of a complete earlier run, by name.
std::map<std::string, std::string> imagesIn(const TempDir& dir) {
  std::map<std::string, std::string> found;
  for (int block = 0; block < 16; ++block) {
    for (const char* kind : {"bin", "hex"}) {
      const std::string name = imageName(block, kind);
      if (fs::is_regular_file(fs::symlink_status(dir / name))) found[name] = dir.read(name);
    }
  }
  return found;
}

struct KeptSetCase {
  const char* name;
  std::string answers;
  std::vector<std::string> arguments;
  std::function<void(const TempDir&, RunOptions&)> prepare;
  Exit exit;
  std::string reason;  // the line on standard error, when one is pinned
};

// A run that fails, breaks, is killed or refused creates, changes and removes no image: the
// set of the run before stays whole, and no temporary is left.
TEST(ImagesBinary, ARunThatDoesNotCompleteKeepsTheSetOfTheRunBefore) {
  const KeptSetCase cases[] = {
      {"ends at the first prompt",
       "",
       {"--bin"},
       nullptr,
       Exit{1, 0},
       "tonerom: standard input: Input past end of file\n"},
      {"SIGTERM while block 9 is written",
       kAnswers,
       {"--bin", "--hex"},
       [](const TempDir&, RunOptions& options) {
         options.environment = failing("write:1:SIGTERM:blck_9.asm");
       },
       Exit{-1, SIGTERM},
       ""},
      {"working.wav a directory, the report into blck_0.bin",
       kAnswers,
       {"--bin"},
       [](const TempDir& dir, RunOptions& options) {
         fs::remove(dir / "working.wav");
         fs::create_directory(dir / "working.wav");
         const std::string transcript = (dir / "blck_0.bin").string();
         options.inChild = [transcript] {
           const int file = ::open(transcript.c_str(), O_WRONLY | O_APPEND);
           ::dup2(file, 1);
           ::close(file);
         };
       },
       Exit{1, 0},
       "tonerom: working.wav: Is a directory\n"},
      {"working.wav a link to blck_2.bin, ended at a prompt",
       "",
       {"--bin"},
       [](const TempDir& dir, RunOptions&) {
         fs::rename(dir / "working.wav", dir / "sound");
         fs::copy_file(dir / "sound", dir / "blck_2.bin", fs::copy_options::overwrite_existing);
         fs::remove(dir / "sound");
         fs::create_symlink("blck_2.bin", dir / "working.wav");
       },
       Exit{1, 0},
       "tonerom: standard input: Input past end of file\n"},
      {"working.wav a link to blck_2.bin, a complete run",
       kAnswers,
       {"--bin"},
       [](const TempDir& dir, RunOptions&) {
         fs::copy_file(dir / "working.wav", dir / "blck_2.bin",
                       fs::copy_options::overwrite_existing);
         fs::remove(dir / "working.wav");
         fs::create_symlink("blck_2.bin", dir / "working.wav");
       },
       Exit{1, 0},
       "tonerom: blck_2.bin: this is the input itself; not written over\n"},
      {"a read-only blck_3.bin, unprivileged",
       kAnswers,
       {"--bin"},
       [](const TempDir& dir, RunOptions& options) {
         fs::permissions(dir / "blck_3.bin", fs::perms(0444));
         fs::permissions(dir.path(), fs::perms(0777));
         for (const auto& entry : fs::directory_iterator(dir.path())) {
           if (entry.path().filename() != "blck_3.bin") fs::permissions(entry, fs::perms(0666));
         }
         if (::geteuid() == 0) {
           options.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
         }
       },
       Exit{1, 0},
       "tonerom: blck_3.bin: Permission denied\n"},
  };
  for (const KeptSetCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("working.wav", distinctBytes(kPositions));
    ASSERT_EQ(runWith(dir, {"--bin", "--hex"}, "7\r\n120000\r\n").exit, (Exit{0, 0}));
    RunOptions options;
    options.input = c.answers;
    options.arguments = c.arguments;
    if (c.prepare) c.prepare(dir, options);
    std::map<std::string, std::string> before = imagesIn(dir);
    const std::vector<std::string> namesBefore = dir.names();
    const RunResult run = runTonerom(dir.path(), options);
    EXPECT_EQ(run.exit, c.exit) << run.output << run.error;
    if (!c.reason.empty()) {
      EXPECT_EQ(run.error, c.reason);
    }
    if (c.answers == kAnswers && c.exit == (Exit{1, 0}) && before.count("blck_0.bin") > 0 &&
        dir.read("blck_0.bin").size() == 8192) {
      // A refused image comes after the last listing.
      EXPECT_NE(run.output.find(progressLines(1, 16)), std::string::npos) << run.output;
    }
    // The report that went into blck_0.bin is the shell's business; the rest is as it was.
    if (std::string(c.name).find("report into blck_0.bin") != std::string::npos) {
      EXPECT_TRUE(dir.read("blck_0.bin").starts_with(before["blck_0.bin"]));
      EXPECT_NE(dir.read("blck_0.bin").find("Path/File access error"), std::string::npos);
      before.erase("blck_0.bin");
    }
    std::map<std::string, std::string> after = imagesIn(dir);
    if (before.count("blck_0.bin") == 0) after.erase("blck_0.bin");
    EXPECT_TRUE(after == before);
    std::vector<std::string> names = dir.names();
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".asm"); });
    std::vector<std::string> expected = namesBefore;
    std::erase_if(expected, [](const std::string& name) { return name.ends_with(".asm"); });
    EXPECT_EQ(names, expected);
  }
}

// Refusals that only the rename meets, after every check passed: another user's image of
// mode 0666 in a sticky directory, an append-only image, a name that is a mount point. The
// images and the sheet stay the earlier run's and the line says so. Each needs root to set up.
TEST(ImagesBinary, ARenameTheKernelRefusesLeavesTheEarlierSet) {
  struct Case {
    const char* name;
    // Sets the directory up; false when this machine cannot.
    std::function<bool(const TempDir&, RunOptions&)> prepare;
    std::function<void(const TempDir&)> cleanUp = nullptr;
  };
  const std::string nobody = "65534";
  static const TempDir mounted;
  const Case cases[] = {
      {"another user's image in a sticky directory",
       [&](const TempDir& dir, RunOptions& options) {
         if (!onPath("setpriv")) return false;
         fs::permissions(dir.path(), fs::perms(01777));
         for (const auto& entry : fs::directory_iterator(dir.path())) {
           if (entry.path().filename() == "blck_5.bin") {
             fs::permissions(entry, fs::perms(0666));
           } else if (::chown(entry.path().c_str(), 65534, 65534) != 0) {
             return false;
           }
         }
         options.prefix = {"setpriv", "--reuid=" + nobody, "--regid=" + nobody, "--clear-groups"};
         return true;
       }},
      {"an append-only image",
       [](const TempDir& dir, RunOptions&) {
         return onPath("chattr") &&
                std::system(
                    ("chattr +a " + shellQuote((dir / "blck_5.bin").string()) + " 2>/dev/null")
                        .c_str()) == 0;
       },
       [](const TempDir& dir) {
         EXPECT_EQ(std::system(("chattr -a " + shellQuote((dir / "blck_5.bin").string())).c_str()),
                   0);
       }},
      {"a mount point",
       [](const TempDir&, RunOptions& options) {
         if (!onPath("unshare") ||
             std::system("unshare --mount --propagation private true 2>/dev/null") != 0) {
           return false;
         }
         mounted.write("other", "mounted");
         options.prefix = {"unshare",
                           "--mount",
                           "--propagation",
                           "private",
                           "/bin/sh",
                           "-c",
                           "mount --bind " + shellQuote((mounted / "other").string()) +
                               " blck_5.bin && exec \"$0\" \"$@\""};
         return true;
       }},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("working.wav", distinctBytes(kPositions));
    ASSERT_EQ(runWith(dir, {"--bin"}, "7\r\n120000\r\n").exit, (Exit{0, 0}));
    RunOptions options;
    options.input = kAnswers;
    options.arguments = {"--bin", "--hex"};
    if (!c.prepare(dir, options)) {
      std::cout << "skipped here: " << c.name << "\n";
      continue;
    }
    const std::map<std::string, std::string> before = imagesIn(dir);
    const std::string sheet = dir.read("blck_sums.txt");
    const std::vector<std::string> namesBefore = dir.names();
    const RunResult run = runTonerom(dir.path(), options);
    if (c.cleanUp) c.cleanUp(dir);
    EXPECT_EQ(run.exit, (Exit{1, 0})) << run.output << run.error;
    EXPECT_NE(run.output.find(progressLines(1, 16) + "\r\n"), std::string::npos) << run.output;
    EXPECT_TRUE(run.error.starts_with("tonerom: blck_5.bin: ")) << run.error;
    EXPECT_TRUE(run.error.ends_with(
        "; the images, preview and sheet were left as they were (the listings hold this run's "
        "window)\n"))
        << run.error;
    EXPECT_TRUE(imagesIn(dir) == before);
    EXPECT_EQ(dir.read("blck_sums.txt"), sheet);
    EXPECT_EQ(dir.names(), namesBefore);
  }
}

// The directory holds one set: a complete run removes every member of the set before that it
// does not have, and says so; a name of an earlier member that is no regular file of the
// user's, or is the transcript, is left and named.
TEST(ImagesBinary, ACompleteRunRemovesTheMembersOfAnEarlierSet) {
  struct Case {
    const char* name;
    std::vector<std::string> earlier;  // the run before
    std::vector<std::string> arguments;
    std::string error;
    std::vector<std::string> left;  // the names beside working.wav and the listings
    std::function<void(const TempDir&, RunOptions&)> prepare = nullptr;
    bool needsRoot = false;  // only root can give a file away
  };
  const std::vector<std::string> sixteen = [] {
    std::vector<std::string> names(16);
    for (int block = 0; block < 16; ++block) names[block] = imageName(block, "bin");
    return names;
  }();
  const auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
  };
  const Case cases[] = {
      {"a 64 KiB set after a 32 KiB one",
       {"--chip", "32KiB", "--bin", "--hex"},
       {"--chip", "64KiB", "--bin"},
       "tonerom: removed chip_2.bin, chip_3.bin and 4 .hex images of an earlier set\n",
       {"blck_sums.txt", "chip_0.bin", "chip_1.bin"}},
      {".hex after .bin",
       {"--bin"},
       {"--hex"},
       "tonerom: removed 16 .bin images of an earlier set\n",
       plus({"blck_sums.txt"},
            {"blck_0.hex", "blck_1.hex", "blck_2.hex", "blck_3.hex", "blck_4.hex", "blck_5.hex",
             "blck_6.hex", "blck_7.hex", "blck_8.hex", "blck_9.hex", "blck_A.hex", "blck_B.hex",
             "blck_C.hex", "blck_D.hex", "blck_E.hex", "blck_F.hex"})},
      {"a plain run after a chip set",
       {"--chip", "32KiB", "--bin", "--hex"},
       {},
       "tonerom: removed 4 .bin images, 4 .hex images and the sheet of an earlier set\n",
       {}},
      {"the preview alone after images and a preview",
       {"--bin", "--preview"},
       {"--preview"},
       "tonerom: removed blck_sums.txt and 16 .bin images of an earlier set\n",
       {"blck_preview.wav"}},
      {"a plain run after images and a preview",
       {"--bin", "--preview"},
       {},
       "tonerom: removed 16 .bin images, the preview and the sheet of an earlier set\n",
       {}},
      {"the same set again", {"--bin"}, {"--bin"}, "", plus({"blck_sums.txt"}, sixteen)},
      {"a directory and another user's image",
       {"--chip", "32KiB", "--bin", "--hex"},
       {"--chip", "64KiB", "--bin"},
       "tonerom: removed chip_3.bin and 3 .hex images of an earlier set\n"
       "tonerom: left chip_2.bin (a directory) and chip_3.hex (another user's) of an earlier set\n",
       {"blck_sums.txt", "chip_0.bin", "chip_1.bin", "chip_2.bin", "chip_3.hex"},
       [](const TempDir& dir, RunOptions&) {
         fs::remove(dir / "chip_2.bin");
         fs::create_directory(dir / "chip_2.bin");
         ASSERT_EQ(::chown((dir / "chip_3.hex").c_str(), 65534, 65534), 0) << std::strerror(errno);
       },
       true},
      {"the transcript's file",
       {"--chip", "64KiB", "--hex"},
       {"--chip", "64KiB", "--bin"},
       "tonerom: removed chip_0.hex of an earlier set\n"
       "tonerom: left chip_1.hex (standard output) of an earlier set\n",
       {"blck_sums.txt", "chip_0.bin", "chip_1.bin", "chip_1.hex"},
       [](const TempDir& dir, RunOptions& options) {
         const std::string transcript = (dir / "chip_1.hex").string();
         options.inChild = [transcript] {
           const int file = ::open(transcript.c_str(), O_WRONLY | O_APPEND);
           ::dup2(file, 1);
           ::close(file);
         };
       }},
  };
  std::string notRun;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      notRun += (notRun.empty() ? "" : ", ") + std::string(c.name);
      continue;
    }
    TempDir dir;
    dir.write("working.wav", distinctBytes(kPositions));
    ASSERT_EQ(runWith(dir, c.earlier, kAnswers).exit, (Exit{0, 0}));
    RunOptions options;
    options.input = kAnswers;
    options.arguments = c.arguments;
    if (c.prepare) {
      ASSERT_NO_FATAL_FAILURE(c.prepare(dir, options));
    }
    const RunResult run = runTonerom(dir.path(), options);
    EXPECT_EQ(run.exit, (Exit{0, 0})) << run.output << run.error;
    // Then, after a sheet, the files to burn.
    const bool bin =
        std::find(c.arguments.begin(), c.arguments.end(), "--bin") != c.arguments.end();
    EXPECT_EQ(run.error,
              c.error + (dir.exists("blck_sums.txt")
                             ? burnLinesFrom(dir.read("blck_sums.txt"), "", bin ? "bin" : "hex")
                             : ""));
    std::vector<std::string> names = dir.names();
    std::erase_if(names, [](const std::string& name) {
      return name == "working.wav" || (name.ends_with(".asm") && name.size() == 10);
    });
    EXPECT_EQ(names, c.left);
  }
  // Here, not in the loop: a skip there would leave the later cases unchecked.
  if (!notRun.empty()) GTEST_SKIP() << "needs root, not run: " << notRun;
}

// A second run refused by the directory's lock while the first waits at its prompt removes
// nothing; the first then writes its whole set.
TEST(ImagesBinary, ARunRefusedByTheLockRemovesNoImage) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(kPositions));
  ASSERT_EQ(runWith(dir, {"--bin"}, "7\r\n120000\r\n").exit, (Exit{0, 0}));
  const std::map<std::string, std::string> before = imagesIn(dir);
  TerminalOptions options;
  options.prefix = {"/bin/sh", "-c", "exec \"$0\" --bin"};
  PseudoTerminal first(dir.path(), options);
  ASSERT_TRUE(first.waitFor("low = ")) << first.screen();
  const RunResult second = runWith(dir, {"--bin"}, kAnswers);
  EXPECT_EQ(second.exit, (Exit{1, 0}));
  EXPECT_EQ(second.error, "tonerom: another run of tonerom works in this directory\n");
  EXPECT_TRUE(imagesIn(dir) == before);
  first.type("1\r");
  ASSERT_TRUE(first.waitFor("high = ")) << first.screen();
  first.type("131072\r");
  const auto exit = first.wait();
  ASSERT_TRUE(exit) << first.screen();
  EXPECT_EQ(*exit, (Exit{0, 0}));
  for (int block = 0; block < 16; ++block) {
    EXPECT_TRUE(dir.read(imageName(block, "bin")) ==
                distinctBytes(kPositions).substr(static_cast<std::size_t>(block) * 8192, 8192))
        << block;
  }
}

// A signal that comes while the set is written waits until the set is whole and renamed: it
// then ends the run by that signal, and every image is this run's.
TEST(ImagesBinary, ASignalWhileTheSetIsWrittenWaitsForTheWholeSet) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(kPositions));
  ASSERT_EQ(runWith(dir, {"--bin", "--hex"}, "7\r\n120000\r\n").exit, (Exit{0, 0}));
  const RunResult run =
      runWith(dir, {"--bin", "--hex"}, kAnswers, failing("write:5:SIGTERM:(unnamed)"));
  EXPECT_EQ(run.exit, (Exit{-1, SIGTERM})) << run.output;
  for (int block = 0; block < 16; ++block) {
    EXPECT_TRUE(dir.read(imageName(block, "bin")) ==
                distinctBytes(kPositions).substr(static_cast<std::size_t>(block) * 8192, 8192))
        << block;
    EXPECT_TRUE(capture("srec_cat " + shellQuote((dir / imageName(block, "hex")).string()) +
                        " -intel -o - -binary") == dir.read(imageName(block, "bin")))
        << block;
  }
  EXPECT_EQ(dir.names().size(), 1U + 16U * 3U + 1U);  // and the sheet
}

// SIGKILL while the images' temporaries are written: no image is changed, the one being written
// leaves nothing (it has no name yet), and the named ones are removed by the next run with
// images, under the directory's lock.
TEST(ImagesBinary, AKilledRunChangesNoImageAndTheNextRemovesItsTemporaries) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(kPositions));
  ASSERT_EQ(runWith(dir, {"--bin", "--hex"}, "7\r\n120000\r\n").exit, (Exit{0, 0}));
  const std::map<std::string, std::string> before = imagesIn(dir);
  const RunResult killed =
      runWith(dir, {"--bin", "--hex"}, kAnswers, failing("write:11:SIGKILL:(unnamed)"));
  EXPECT_EQ(killed.exit, (Exit{-1, SIGKILL}));
  EXPECT_TRUE(imagesIn(dir) == before);
  std::vector<std::string> left = dir.names();
  std::erase_if(left, [](const std::string& name) { return !name.ends_with(".tmp"); });
  EXPECT_EQ(left.size(), 10U);  // blck_0 to blck_4, both kinds; blck_5.bin had no name yet
  ASSERT_EQ(runWith(dir, {"--bin", "--hex"}, kAnswers).exit, (Exit{0, 0}));
  EXPECT_EQ(dir.names().size(), 1U + 16U * 3U + 1U);  // and the sheet
  EXPECT_TRUE(dir.read("blck_5.bin") == distinctBytes(kPositions).substr(5 * 8192, 8192));
}

// A write the disk refuses is reported as a listing's would be, at the image's own place, after
// the last progress line; no image is changed and no temporary left.
TEST(ImagesBinary, AFailingImageIsReportedWithTheListingsNumbers) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(kPositions));
  ASSERT_EQ(runWith(dir, {"--bin"}, "7\r\n120000\r\n").exit, (Exit{0, 0}));
  const std::map<std::string, std::string> before = imagesIn(dir);
  const RunResult run = runWith(dir, {"--bin"}, kAnswers, failing("write:4:ENOSPC:(unnamed)"));
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  EXPECT_NE(run.output.find(progressLines(1, 16) +
                            "\r\nDisk full in module TONEROM  at address 95A8:0E1C\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.error, "tonerom: blck_3.bin: No space left on device\n");
  EXPECT_TRUE(imagesIn(dir) == before);
  EXPECT_EQ(dir.names().size(), 1U + 16U * 2U + 1U);  // and the sheet
}

// An image is never written through a link: a symbolic link, a second name of another file or
// the input itself is replaced, and the other file keeps its bytes.
TEST(ImagesBinary, AnImageIsNeverWrittenThroughALink) {
  TempDir dir;
  TempDir other;
  dir.write("working.wav", distinctBytes(kPositions));
  other.write("target", "kept");
  fs::create_symlink(other / "target", dir / "blck_2.bin");
  fs::create_hard_link(other / "target", dir / "blck_3.hex");
  fs::create_symlink(dir / "working.wav", dir / "blck_4.bin");
  const RunResult run = runWith(dir, {"--bin", "--hex"}, kAnswers);
  ASSERT_EQ(run.exit, (Exit{0, 0})) << run.output;
  EXPECT_EQ(other.read("target"), "kept");
  EXPECT_EQ(dir.read("working.wav"), distinctBytes(kPositions));
  for (const char* name : {"blck_2.bin", "blck_3.hex", "blck_4.bin"}) {
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(fs::hard_link_count(dir / name), 1U) << name;
  }
  EXPECT_TRUE(dir.read("blck_4.bin") == distinctBytes(kPositions).substr(4 * 8192, 8192));
}

// An image name that is the input (working.wav a symbolic link to it) or the transcript's file
// is refused after the last listing, and neither the ending nor a signal that ends the run
// removes it: that would take the input's only name, or the transcript, with it.
TEST(ImagesBinary, AnImageNameThatIsTheInputOrTheTranscriptIsNeverRemoved) {
  const std::string sound = distinctBytes(kPositions);
  for (const char* rules : {"", "write:1:SIGTERM:blck_0.asm"}) {
    SCOPED_TRACE(rules);
    TempDir dir;
    dir.write("blck_4.bin", sound);
    fs::create_symlink("blck_4.bin", dir / "working.wav");
    const RunResult run = runWith(dir, {"--bin"}, kAnswers,
                                  *rules == '\0' ? std::vector<std::string>{} : failing(rules));
    EXPECT_EQ(run.exit, *rules == '\0' ? (Exit{1, 0}) : (Exit{-1, SIGTERM})) << run.output;
    EXPECT_EQ(dir.read("blck_4.bin"), sound);
    EXPECT_TRUE(fs::is_symlink(dir / "working.wav"));
  }
  TempDir dir;
  dir.write("working.wav", sound);
  dir.write("blck_3.bin", "kept\n");
  RunOptions options;
  options.input = kAnswers;
  options.arguments = {"--bin"};
  const std::string transcript = (dir / "blck_3.bin").string();
  options.inChild = [&transcript] {
    const int file = ::open(transcript.c_str(), O_WRONLY | O_APPEND);
    ::dup2(file, 1);
    ::close(file);
  };
  const RunResult run = runTonerom(dir.path(), options);
  EXPECT_EQ(run.exit, (Exit{1, 0}));
  const std::string kept = dir.read("blck_3.bin");
  EXPECT_TRUE(kept.starts_with("kept\nlow = ")) << kept;
  EXPECT_NE(kept.find(progressLines(1, 16) + "\r\nPermission denied"), std::string::npos) << kept;
}

}  // namespace
}  // namespace tonerom::testing
