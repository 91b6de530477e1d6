// The earlier set's members: which names the patterns take, exactly; the lines that tell what
// was removed and left, within 80 columns; and the removal itself in a directory of the test's,
// through the fault Env: only the user's regular files that this set does not have go.
#include "conversion/earlier_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_env.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

// A blck_ image number is upper-case hex without a leading zero, up to 3F, while a chip_ number is
// decimal, up to 63, so both count 64 chips. The listings taken run from hex 10 to 3FF:
// blck_10.asm is the seventeenth listing, and blck_F.asm must give no kind because each set has
// its own.
TEST(EarlierSet, ThePatternsTakeExactlyTheToolsNames) {
  const struct {
    const char* name = nullptr;
    std::optional<MemberKind> kind;
  } cases[] = {
      {"blck_0.bin", MemberKind::Image},
      {"blck_F.hex", MemberKind::Image},
      {"blck_3F.bin", MemberKind::Image},
      {"chip_0.bin", MemberKind::Image},
      {"chip_63.hex", MemberKind::Image},
      {"chip_10.bin", MemberKind::Image},
      {"blck_10.asm", MemberKind::Listing},
      {"blck_3FF.asm", MemberKind::Listing},
      {"blck_A0.asm", MemberKind::Listing},
      {"blck_preview.wav", MemberKind::Preview},
      {"blck_sums.txt", MemberKind::Sheet},
      // Every set's own listings, and names that only look alike.
      {"blck_0.asm", std::nullopt},
      {"blck_F.asm", std::nullopt},
      {"blck_400.asm", std::nullopt},
      {"blck_010.asm", std::nullopt},
      {"blck_1a.asm", std::nullopt},
      {"chip_01.bin", std::nullopt},
      {"chip_64.bin", std::nullopt},
      {"chip_.bin", std::nullopt},
      {"chip_A.bin", std::nullopt},
      {"CHIP_0.BIN", std::nullopt},
      {"blck_0.BIN", std::nullopt},
      {"blck_00.bin", std::nullopt},
      {"blck_40.bin", std::nullopt},
      {"blck_a.bin", std::nullopt},
      {"blck_0.bin.tmp", std::nullopt},
      {".blck_0.bin.12.tmp", std::nullopt},
      {"blck_0.wav", std::nullopt},
      {"working.wav", std::nullopt},
      {"chip_-1.bin", std::nullopt},
      {"blck_+1.asm", std::nullopt},
  };
  // An empty kind means the name is no member, so comparing the optionals checks the refusals as
  // strictly as the matches.
  for (const auto& c : cases) {
    EXPECT_EQ(setMemberKind(c.name), c.kind) << c.name;
  }
  // Every name the patterns allow, each once, for the directory that cannot be read.
  const std::vector<std::string> every = everySetMemberName();
  // The preview and the sheet, then .bin and .hex for 64 blck_ and 64 chip_ numbers, then 1008
  // listings: 2 + 128 + 128 + 1008 = 1266. A pattern that takes more or fewer names has to change
  // this sum too.
  EXPECT_EQ(every.size(), 2U + 2U * 64U + 2U * 64U + (0x3FFU - 0x10U + 1U));
  for (const std::string& name : every) EXPECT_TRUE(setMemberKind(name).has_value()) << name;
  // Sorting puts equal names side by side, so adjacent_find finds any duplicate; with the count
  // above, no repeated name can stand in for one that is lacking.
  std::vector<std::string> sorted = every;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

// Makes `count` members numbered from `first`: a count of 2 from 2 with chip_ and .bin gives
// chip_2.bin and chip_3.bin. Numbers are decimal even for blck_, so sixteen of them end at
// blck_15, not blck_F; the rows using those expect just a count, where the names don't show.
std::vector<RemovedMember> members(MemberKind kind, const char* stem, const char* extension,
                                   int count, int first = 0) {
  std::vector<RemovedMember> made;
  for (int number = first; number < first + count; ++number) {
    made.push_back({stem + std::to_string(number) + extension, kind});
  }
  return made;
}

// Joins in order, the left operand's members first, so a row can be written as the sum of its
// groups.
std::vector<RemovedMember> operator+(std::vector<RemovedMember> a,
                                     const std::vector<RemovedMember>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EarlierSet, TheRemovalLineNamesThreeAndCountsTheRestWithin80Columns) {
  const std::vector<RemovedMember> preview = {{"blck_preview.wav", MemberKind::Preview}};
  const std::vector<RemovedMember> sheet = {{"blck_sums.txt", MemberKind::Sheet}};
  std::vector<RemovedMember> listings;
  // From 0x10 to 0x3FF is 1008 listings, the number the largest row expects.
  for (unsigned number = 0x10; number <= 0x3FF; ++number) {
    // The longest name, blck_3FF.asm, takes 13 characters with its terminator.
    char name[16];
    (void)std::snprintf(name, sizeof name, "blck_%X.asm", number);
    listings.push_back({name, MemberKind::Listing});
  }
  const struct {
    const char* name;
    std::vector<RemovedMember> removed;
    std::string line;
  } cases[] = {
      {"one", sheet, "removed blck_sums.txt of an earlier set"},
      {"two chips of a 32 KiB set after 64 KiB ones",
       members(MemberKind::Image, "chip_", ".bin", 2, 2) +
           members(MemberKind::Image, "chip_", ".hex", 4),
       "removed chip_2.bin, chip_3.bin and 4 .hex images of an earlier set"},
      {"a plain run after a 32 KiB set",
       members(MemberKind::Image, "chip_", ".bin", 4) +
           members(MemberKind::Image, "chip_", ".hex", 4) + sheet,
       "removed 4 .bin images, 4 .hex images and the sheet of an earlier set"},
      {"three of three kinds", members(MemberKind::Image, "chip_", ".hex", 1) + preview + sheet,
       "removed chip_0.hex, blck_preview.wav and the sheet of an earlier set"},
      {"a plain run after a whole 8 KiB set",
       members(MemberKind::Image, "blck_", ".bin", 10) +
           members(MemberKind::Image, "blck_", ".hex", 10) + preview + sheet,
       "removed blck_preview.wav, blck_sums.txt and 20 images of an earlier set"},
      {"a plain run after a whole set of the default chips",
       members(MemberKind::Image, "blck_", ".bin", 16) +
           members(MemberKind::Image, "blck_", ".hex", 16) + preview + sheet,
       "removed blck_preview.wav, blck_sums.txt and 32 images of an earlier set"},
      {"the largest there can be",
       members(MemberKind::Image, "chip_", ".bin", 64) +
           members(MemberKind::Image, "chip_", ".hex", 64) + listings + preview + sheet,
       "removed 128 images, 1008 listings, preview and sheet of an earlier set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = removedLine(c.removed);
    EXPECT_EQ(line, c.line);
    // The console's prefix takes 9 of the 80 columns, leaving 71 for the line. The rows with 20
    // and 32 images use all 71, so one more character in the fixed wording would fail here.
    EXPECT_LE(std::string("tonerom: ").size() + line.size(), 80U) << line;
  }
}

// Two members are both named, joined by "and"; of ten, three are named and the other seven
// counted. Each named one carries its own reason, so this line, unlike the removal's, may pass 80
// columns.
TEST(EarlierSet, TheLeftLineNamesThreeAndWhy) {
  EXPECT_EQ(leftLine(std::vector<LeftMember>{{"chip_2.bin", "a directory"},
                                             {"chip_3.hex", "another user's"}}),
            "left chip_2.bin (a directory) and chip_3.hex (another user's) of an earlier set");
  std::vector<LeftMember> many(10);
  for (std::size_t chip = 0; chip < many.size(); ++chip) {
    many[chip] = {"chip_" + std::to_string(chip) + ".hex", "Operation not permitted"};
  }
  EXPECT_EQ(leftLine(many),
            "left chip_0.hex (Operation not permitted), chip_1.hex (Operation not permitted), "
            "chip_2.hex (Operation not permitted) and 7 more of an earlier set");
}

// In a directory with members of several earlier sets, a run's own set and a --bin set of
// 8 KiB chips: what is removed, what is left and why, and the lines.
class EarlierMembers : public ::testing::Test {
 protected:
  EarlierMembers() : console_(""), env_(dir_.path(), console_) {}

  // A set of `listings` listings and the members `others`, with the directory read first.
  bool remove(int listings, const std::vector<std::string>& others, const KeptFiles& kept = {}) {
    // Read just before the removal, so the list holds what the test has put in the directory by
    // then. The null list is left to the EarlierListings test.
    const auto names = env_.namesIn(".");
    return removeEarlierMembers(env_, listings, others, kept, &names);
  }

  // Declaration order matters: env_ is built from the directory's path and the console, so both
  // must be declared, and thus constructed, before it.
  testing::TempDir dir_;
  testing::ScriptedConsole console_;
  testing::FaultEnv env_;
};

// The members of a --bin set of sixteen 8 KiB chips past its listings.
std::vector<std::string> binMembers() {
  std::vector<std::string> names;
  // The std::string keeps the literal's terminating null out of the loop; ranging over the bare
  // literal would add a seventeenth name.
  for (const char digit : std::string("0123456789ABCDEF")) {
    names.push_back(std::string("blck_") + digit + ".bin");
  }
  names.emplace_back("blck_sums.txt");
  return names;
}

// The whole set as it lies on disk: 17 names from binMembers() and the listings blck_0.asm to
// blck_F.asm, 33 in all. The removal gets the listings as a number instead, hence the two
// functions.
std::vector<std::string> binSet() {
  std::vector<std::string> names = binMembers();
  for (const char digit : std::string("0123456789ABCDEF")) {
    names.push_back(std::string("blck_") + digit + ".asm");
  }
  return names;
}

TEST_F(EarlierMembers, OnlyTheUsersRegularFilesThisSetDoesNotHaveAreRemoved) {
  for (const std::string& name : binSet()) dir_.write(name, "this run's");
  // The first five match the patterns and are not in this set, so they go; blck_10.asm is one past
  // the sixteen listings. The other four match no pattern and must stay without a mention.
  for (const char* name : {"blck_0.hex", "blck_F.hex", "chip_0.bin", "blck_preview.wav",
                           "blck_10.asm", "chip_01.bin", "blck_010.asm", "CHIP_0.BIN", "notes"}) {
    dir_.write(name, "earlier");
  }
  std::filesystem::create_directory(dir_ / "chip_2.bin");
  // The link points to a regular file of the user's, yet it is left: the link itself is judged,
  // not its target.
  std::filesystem::create_symlink("notes", dir_ / "chip_1.hex");
  dir_.write("chip_3.hex", "another's");
  // Only root can give a file to another user. Otherwise chip_3.hex remains the user's own and is
  // removed as a fourth image, so the expectations below split on this.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir_ / "chip_3.hex").c_str(), 65534, 65534), 0);
  }
  dir_.write("chip_4.bin", "the input");
  struct stat input {};
  ASSERT_EQ(::stat((dir_ / "chip_4.bin").c_str(), &input), 0);
  KeptFiles kept;
  // The input is given by device and inode, with no name, so chip_4.bin is kept for being that
  // very file.
  kept.input = os::FileStatus{os::FileStatus::Kind::Regular, 1, input.st_dev, input.st_ino};

  EXPECT_TRUE(remove(16, binMembers(), kept));

  // Sorted because the vectors are compared position by position.
  std::vector<std::string> expected = binSet();
  for (const char* name : {"blck_010.asm", "chip_01.bin", "CHIP_0.BIN", "notes", "chip_1.hex",
                           "chip_2.bin", "chip_4.bin"}) {
    expected.emplace_back(name);
  }
  if (root) expected.emplace_back("chip_3.hex");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_.names(), expected);
  // The .bin names come before the .hex ones, which puts chip_4.bin ahead of chip_1.hex. As root
  // four members are left, so the last, chip_3.hex, becomes "1 more".
  const std::string left = root ? "chip_2.bin (a directory), chip_4.bin (the input), chip_1.hex "
                                  "(a link) and 1 more of an earlier set\n"
                                : "chip_2.bin (a directory), chip_4.bin (the input) and "
                                  "chip_1.hex (a link) of an earlier set\n";
  EXPECT_EQ(console_.errors(), "tonerom: removed blck_10.asm, blck_preview.wav and " +
                                   std::string(root ? "3" : "4") + " images of an earlier set\n" +
                                   "tonerom: left " + left);
}

// Listings past the sixteenth are this set's by their number, whether the caller read the
// directory or it is read here.
TEST(EarlierListings, AListingIsThisSetsByItsNumber) {
  // With n listings the set owns numbers 0 to n - 1. Seventeen reach 0x10, so blck_10.asm stays;
  // 0x3FF of them end at 0x3FE, so blck_3FF.asm still goes, and it takes 0x400 to keep it.
  const struct {
    int listings;
    std::vector<std::string> kept;
    const char* errors;
  } cases[] = {
      {16, {}, "tonerom: removed blck_10.asm, blck_11.asm and blck_3FF.asm of an earlier set\n"},
      {17, {"blck_10.asm"}, "tonerom: removed blck_11.asm and blck_3FF.asm of an earlier set\n"},
      {0x3FF, {"blck_10.asm", "blck_11.asm"}, "tonerom: removed blck_3FF.asm of an earlier set\n"},
      {0x400, {"blck_10.asm", "blck_11.asm", "blck_3FF.asm"}, ""},
  };
  for (const auto& c : cases) {
    for (const bool readHere : {false, true}) {
      SCOPED_TRACE(std::to_string(c.listings) + (readHere ? " read here" : " read first"));
      // A fresh directory for each pass, since the pass before has removed files from its own.
      testing::TempDir dir;
      testing::ScriptedConsole console("");
      testing::FaultEnv env(dir.path(), console);
      for (const char* name :
           {"blck_0.asm", "blck_F.asm", "blck_10.asm", "blck_11.asm", "blck_3FF.asm"}) {
        dir.write(name, "a listing");
      }
      const auto names = env.namesIn(".");
      // Three of the files can be removed, so fewer than three kept means something went and the
      // result is true; with all three kept it is false and nothing is printed.
      EXPECT_EQ(removeEarlierMembers(env, c.listings, {}, {}, readHere ? nullptr : &names),
                c.kept.size() < 3);
      // These two stay in every case: listings below 0x10 are not matched as members at all.
      std::vector<std::string> expected = {"blck_0.asm", "blck_F.asm"};
      expected.insert(expected.end(), c.kept.begin(), c.kept.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(dir.names(), expected);
      EXPECT_EQ(console.errors(), c.errors);
    }
  }
}

}  // namespace
}  // namespace tonerom
