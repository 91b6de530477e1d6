#include "runtime/shown_name.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <string_view>

#include "support/host.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

using namespace std::string_literals;

struct NameCase {
  std::string name;
  std::string shown;
};

// The names a user may meet, with their shown form.
// NOLINTNEXTLINE(cert-err58-cpp): test data.
const std::array<NameCase, 26> kNames = {{
    {"working.wav", "working.wav"},
    {"a b", "a b"},  // blanks, quotes and a shell's own characters stand as they are:
    {"a'b", "a'b"},  // the line is read, not pasted
    {"$x!*", "$x!*"},
    {"\xC3\xA9t\xC3\xA9.wav", "\xC3\xA9t\xC3\xA9.wav"},  // UTF-8
    {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},            // four bytes
    {"\xC2\xA0", "\xC2\xA0"},                            // U+00A0, just past the C1 range
    {"x\x1B[2J.wav", "'x'$'\\033''[2J.wav'"},
    {"x\x1B[2J\x1B]0;title\a.wav", "'x'$'\\033''[2J'$'\\033'']0;title'$'\\a''.wav'"},
    {"\nb", "''$'\\n''b'"},
    {"a\n", "'a'$'\\n'"},
    {"a\a\b\t\n\v\f\r", "'a'$'\\a\\b\\t\\n\\v\\f\\r'"},
    {"\x01 \x02", "''$'\\001'' '$'\\002'"},
    {"\x7F", "''$'\\177'"},
    {"a\xC2\x80z", "'a'$'\\302\\200''z'"},  // C1, U+0080
    {"\xC2\x9F", "''$'\\302\\237'"},        // C1, U+009F
    {"\xFF", "''$'\\377'"},                 // not UTF-8
    {"\xE2\x82", "''$'\\342\\202'"},        // cut short
    {"\xE2\x82z", "''$'\\342\\202''z'"},
    {"\xC0\x80", "''$'\\300\\200'"},                    // overlong
    {"\xED\xA0\x80", "''$'\\355\\240\\200'"},           // a surrogate
    {"\xF4\x90\x80\x80", "''$'\\364\\220\\200\\200'"},  // past U+10FFFF
    {"a\\b\x01", "'a\\b'$'\\001'"},
    {"\x01'a", "''$'\\001'\\''a'"},
    {"'a'\x01", "''\\''a'\\'''$'\\001'"},
    {"a''\x01", "'''a'\\'''\\'''$'\\001'"},  // ls's own empty '' in front
}};

TEST(ShownName, QuotesOnlyNamesThatHoldControlsOrAreNotText) {
  for (const NameCase& c : kNames) {
    EXPECT_EQ(shownName(c.name), c.shown) << c.name;
    EXPECT_EQ(nameNeedsQuoting(c.name), c.name != c.shown) << c.name;
  }
}

// Where a name is quoted at all: ls quotes blanks and the shell's characters too.
TEST(ShownName, IsWhatLsShowsInTheUtf8Locale) {
  REQUIRE_PROGRAM("ls", "coreutils");
  const testing::TempDir dir;
  for (const NameCase& c : kNames) {
    if (c.name == c.shown) continue;
    { std::ofstream(dir / c.name).put('x'); }
    const std::string shown = testing::capture(
        "cd " + testing::shellQuote(dir.path().string()) +
        " && LC_ALL=C.UTF-8 ls --quoting-style=shell-escape -- " + testing::shellQuote(c.name));
    EXPECT_EQ(shown, shownName(c.name) + "\n") << c.shown;
    std::filesystem::remove(dir / c.name);
  }
}

TEST(ShownName, ReadsBackAsTheNameInAShell) {
  REQUIRE_PROGRAM("bash", "bash");
  for (const NameCase& c : kNames) {
    if (c.name == c.shown) continue;
    EXPECT_EQ(testing::capture("bash -c 'printf %s '" + testing::shellQuote(shownName(c.name))),
              c.name)
        << c.shown;
  }
}

TEST(ShownName, IsCutWhereTheSpaceEnds) {
  std::array<char, 8> out{};
  const std::size_t length = showNameInto(out, "x\x1B[2J.wav");
  EXPECT_EQ(std::string_view(out.data(), length), "'x'$'\\03");
  EXPECT_EQ(showNameInto(out, "ab"), 2U);
}

}  // namespace
}  // namespace tonerom
