#include "runtime/held_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/os.h"

namespace tonerom {
namespace {

using Kind = os::FileStatus::Kind;

// The special device stays 0 unless given, so only the terminal rows set it.
os::FileStatus file(Kind kind, std::uint64_t device, std::uint64_t inode,
                    std::uint64_t special = 0) {
  os::FileStatus status;
  status.kind = kind;
  status.device = device;
  status.inode = inode;
  status.specialDevice = special;
  return status;
}

TEST(SameDestination, IsOneFileOrPipeByItsInodeAndOneTerminalByItsDevice) {
  struct Case {
    const char* what = "";
    os::FileStatus output;
    os::FileStatus error;
    bool same = false;
  };
  const Case cases[] = {
      {"one file", file(Kind::Regular, 8, 12), file(Kind::Regular, 8, 12), true},
      {"two files", file(Kind::Regular, 8, 12), file(Kind::Regular, 8, 13), false},
      {"same inode, other disk", file(Kind::Regular, 8, 12), file(Kind::Regular, 9, 12), false},
      {"one pipe", file(Kind::Fifo, 14, 5001), file(Kind::Fifo, 14, 5001), true},
      {"two pipes", file(Kind::Fifo, 14, 5001), file(Kind::Fifo, 14, 5002), false},
      {"a pipe and a file", file(Kind::Fifo, 14, 5001), file(Kind::Regular, 8, 12), false},
      {"one terminal", file(Kind::CharacterDevice, 25, 6, 0x8803),
       file(Kind::CharacterDevice, 25, 6, 0x8803), true},
      // The same terminal reached by two names: another node, the same device.
      {"one terminal, two nodes", file(Kind::CharacterDevice, 25, 6, 0x8803),
       file(Kind::CharacterDevice, 5, 90, 0x8803), true},
      {"two terminals", file(Kind::CharacterDevice, 25, 6, 0x8803),
       file(Kind::CharacterDevice, 25, 7, 0x8804), false},
      {"a terminal and a file", file(Kind::CharacterDevice, 25, 6, 0x8803),
       file(Kind::Regular, 25, 6), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameDestination(c.output, c.error), c.same) << c.what;
    // The answer must not depend on which descriptor comes first, so each pair is also tried
    // swapped.
    EXPECT_EQ(sameDestination(c.error, c.output), c.same) << c.what;
  }
}

TEST(LineStore, KeepsWholeLinesAndCutsALongOneWithDots) {
  LineStore store;
  EXPECT_TRUE(store.add({"working.wav", ": ", "Permission denied"}));
  EXPECT_TRUE(store.add({"blck_3.asm: No space left on device"}));
  EXPECT_EQ(store.text(),
            "tonerom: working.wav: Permission denied\n"
            "tonerom: blck_3.asm: No space left on device\n");

  // Two names of the longest a path can be, and a reason, fit whole.
  const std::string path(PATH_MAX, 'p');
  // Without emptying the store, the size below would include the two earlier lines.
  store.clear();
  EXPECT_TRUE(store.add({path, ": ", path, ": ", std::string(150, 'r')}));
  // 9 bytes of "tonerom: ", two paths, two separators of 2 bytes each, the reason and the line
  // feed.
  EXPECT_EQ(store.text().size(), 9 + 2 * PATH_MAX + 4 + 150 + 1);

  store.clear();
  EXPECT_TRUE(store.add({std::string(3 * PATH_MAX, 'n')}));
  const std::string_view cut = store.text();
  // A cut ASCII line fills the capacity exactly, with the dots and line feed counted in it.
  ASSERT_EQ(cut.size(), kHeldLineCapacity);
  EXPECT_EQ(cut.substr(cut.size() - 6), "nn...\n");
}

// A name part is shown as names are, as the line is composed: a long one quoted whole up to the
// line's cut.
TEST(LineStore, ShowsANamePartAsNamesAreShown) {
  LineStore store;
  EXPECT_TRUE(store.add({LinePart::name("x\x1B[2J.wav"), ": ", "Permission denied"}));
  EXPECT_EQ(store.text(), "tonerom: 'x'$'\\033''[2J.wav': Permission denied\n");
  store.clear();
  const std::string escapes(PATH_MAX, '\x1B');
  EXPECT_TRUE(store.add({LinePart::name(escapes)}));
  EXPECT_EQ(store.text().size(), kHeldLineCapacity);
  EXPECT_TRUE(store.text().starts_with("tonerom: ''$'\\033\\033")) << store.text().substr(0, 30);
}

TEST(LineStore, CutsBetweenCharactersNeverInsideOne) {
  LineStore store;
  std::string name;
  while (name.size() < kHeldLineCapacity) name += "\xC3\xA9";  // é
  EXPECT_TRUE(store.add({name}));
  const std::string_view cut = store.text();
  EXPECT_EQ(cut.substr(cut.size() - 6), "\xC3\xA9...\n");
  // Without the 9 prefix bytes and the 4 of "...\n", only two-byte characters may remain, so an
  // odd count would mean one was split.
  EXPECT_EQ((cut.size() - 9 - 4) % 2, 0U);
}

TEST(LineStore, HoldsAtLeastFiveLinesOfTheLongestKindAndRefusesWhenFull) {
  LineStore store;
  // The prefix and line feed push this text past the capacity, so each stored line is cut to
  // exactly kHeldLineCapacity bytes. The loop below relies on that to step from one line start to
  // the next.
  const std::string longest(kHeldLineCapacity, 'x');
  int held = 0;
  while (store.add({longest})) ++held;
  EXPECT_GE(held, 5);
  // Once a long line was refused, a short one must be refused too.
  EXPECT_FALSE(store.add({"one more"}));
  for (std::size_t start = 0; start < store.text().size(); start += kHeldLineCapacity) {
    EXPECT_EQ(store.text().substr(start, 9), "tonerom: ");
  }
}

// What one run may hold at most: a note on the input, the window's two lines, the erased rest,
// the removed and the left of an earlier set, four chips to burn and the set's line, a failure
// and two closes after it. Not one of them is cut for want of room, however long.
TEST(LineStore, HoldsEveryLineOfARunWhole) {
  LineStore store;
  const std::string longest(kHeldLineCapacity - std::string_view("tonerom: \n").size(), 'x');
  for (int line = 0; line < 14; ++line) ASSERT_TRUE(store.add({longest})) << line;
  EXPECT_EQ(store.text(), [&] {
    std::string all;
    for (int line = 0; line < 14; ++line) all += "tonerom: " + longest + "\n";
    return all;
  }());
}

}  // namespace
}  // namespace tonerom
