/*
 * Pins down the two steps behind a hint for a mistyped name: the edit distance between two words,
 * and the choice of known names near enough to offer. Both are driven by tables of cases.
 */
#include "app/suggestion.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace tonerom {
namespace {

// The distance must be the same in both directions. An adjacent swap is one edit, but a swapped
// pair may not be edited again: "ca" to "abc" is 3, not the 2 of swapping to "ac" and then
// inserting "b".
TEST(EditDistance, CountsInsertionsDeletionsReplacementsAndSwaps) {
  struct Case {
    std::string_view from;
    std::string_view to;
    std::size_t edits;
  };
  const Case cases[] = {
      {"prepare", "prepare", 0}, {"prepre", "prepare", 1}, {"prepaer", "prepare", 1},
      {"perpare", "prepare", 1}, {"prepar", "prepare", 1}, {"preparee", "prepare", 1},
      {"prpre", "prepare", 2},   {"bni", "bin", 1},        {"", "bin", 3},
      {"rtae", "rate", 1},       {"ca", "abc", 3},         {"hlep", "help", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editDistance(c.from, c.to), c.edits) << c.from << " -> " << c.to;
    EXPECT_EQ(editDistance(c.to, c.from), c.edits) << c.to << " -> " << c.from;
  }
}

TEST(LikelyMeant, NamesOneOrTwoNearNamesAndNoneAmongMany) {
  constexpr std::array<std::string_view, 10> kKnown = {
      "bin", "chip", "force", "help", "hex", "info", "normalize", "prepare", "rate", "version"};
  struct Case {
    std::string_view typed;
    std::vector<std::string_view> meant;
  };
  // Up to two names within two edits are all given, in the order of kKnown: "ino" is one edit from
  // "info" and two from "bin", yet "bin" comes first. With three in reach only those one edit away
  // stay, so "hep" loses "chip".
  const Case cases[] = {
      {"prepre", {"prepare"}},
      {"normalise", {"normalize"}},
      {"verison", {"version"}},
      {"hep", {"help", "hex"}},
      {"ino", {"bin", "info"}},
      {"foo", {}},       // within two of none
      {"hen", {"hex"}},  // of three, bin, help and hex, the one a single edit away
      {"xyzzy", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(likelyMeant(c.typed, kKnown), c.meant) << c.typed;
  }
}

}  // namespace
}  // namespace tonerom
