/*
 * Pins how raw input bytes become editing keys, once for redirected input and once for a keyboard.
 * Both decoders append to a vector the caller owns and keep state between calls to feed, so a CR
 * LF pair or an escape sequence may be divided between reads. The keyboard decoder can hold an
 * unfinished sequence back; flush stands for the timeout that settles it. The expected keyboard
 * results for single bytes are derived from the redirected decoder, so a change to the shared
 * codes shows up in both sets of tests.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/key_printer.h"

namespace tonerom {
namespace {

// The span borrows the text, so the string behind it must outlive the call that reads it.
std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

Key k(KeyAction action) {
  return Key{action};
}
Key ch(unsigned char c) {
  return Key{KeyAction::Character, c};
}

constexpr KeyAction kBell = KeyAction::Bell;
constexpr KeyAction kNothing = KeyAction::Nothing;

// One decoder takes all the feeds, so what it remembers at the end of one feed still counts at the
// start of the next.
std::vector<Key> redirected(const std::vector<std::string>& feeds) {
  RedirectedKeyDecoder decoder;
  std::vector<Key> keys;
  for (const std::string& feed : feeds) decoder.feed(bytesOf(feed), keys);
  return keys;
}

// Feeds `bytes` in two parts split at `split`, then times out.
std::vector<Key> keyboard(std::string_view bytes, std::size_t split, unsigned char erase = 127) {
  KeyboardKeyDecoder decoder(erase);
  std::vector<Key> keys;
  decoder.feed(bytesOf(bytes.substr(0, split)), keys);
  decoder.feed(bytesOf(bytes.substr(split)), keys);
  // Without this a trailing lone ESC would stay held and be missing from the result.
  decoder.flush(keys);
  return keys;
}

// Splitting at the end makes the second feed empty, which must add no key and disturb nothing.
std::vector<Key> keyboard(std::string_view bytes) {
  return keyboard(bytes, bytes.size());
}

// The code table shared by both sources; every other byte is entered as itself.
const std::map<unsigned char, Key>& controlCodes() {
  // Built on the first call and then shared, so the returned reference stays valid for the whole
  // run.
  static const std::map<unsigned char, Key> codes = {
      {2, k(KeyAction::WordLeft)},
      {3, k(KeyAction::Break)},
      {5, k(KeyAction::DeleteToEnd)},
      {6, k(KeyAction::WordRight)},
      {7, k(kBell)},
      {8, k(KeyAction::Backspace)},
      {9, k(KeyAction::Tab)},
      {11, k(KeyAction::Home)},
      {12, k(kBell)},
      {13, k(KeyAction::Enter)},
      {14, k(KeyAction::End)},
      {18, k(KeyAction::ToggleInsert)},
      {20, k(kNothing)},
      {21, k(KeyAction::Erase)},
      {27, k(KeyAction::Erase)},
      {28, k(KeyAction::Right)},
      {29, k(KeyAction::Left)},
      {30, k(kBell)},
      {31, k(kBell)},
  };
  return codes;
}

TEST(RedirectedKeyDecoder, EveryByteIsTheKeyWithItsCode) {
  for (int code = 0; code < 256; ++code) {
    if (code == 10) continue;  // the LF mend, below
    const auto byte = static_cast<unsigned char>(code);
    Key expected = ch(byte);
    // A zero byte in redirected input is entered as character 254, not as itself.
    if (code == 0) expected = ch(254);
    // The table is applied last and overrides the plain character, for example 8 becomes
    // Backspace; a byte such as 65 is not in it and stays a character.
    if (auto it = controlCodes().find(byte); it != controlCodes().end()) expected = it->second;
    EXPECT_EQ(redirected({std::string(1, static_cast<char>(byte))}), std::vector<Key>{expected})
        << "code " << code;
  }
}

TEST(RedirectedKeyDecoder, LineFeedEndsTheAnswerUnlessItFollowsACarriageReturn) {
  const Key enter = k(KeyAction::Enter);
  const Key lf = k(KeyAction::LineFeed);
  struct Case {
    std::vector<std::string> feeds;
    std::vector<Key> keys;
  };
  // A LF counts as the second half of a line end only directly after a CR. In "\r\n\n" the first
  // LF follows the CR and gives LineFeed, while the second follows a LF and gives Enter. In
  // "\rx\n" the x in between breaks the pair. An empty read between CR and LF does not.
  const Case cases[] = {
      {{"5\n7\n"}, {ch('5'), enter, ch('7'), enter}},
      {{"5\r\n7\r\n"}, {ch('5'), enter, lf, ch('7'), enter, lf}},
      // The CR ends one read and the LF starts the next.
      {{"5\r", "\n7\r", "\n"}, {ch('5'), enter, lf, ch('7'), enter, lf}},
      {{"\n"}, {enter}},
      {{"\r\n\n"}, {enter, lf, enter}},
      {{"\r\r\n"}, {enter, enter, lf}},
      {{"\rx\n"}, {enter, ch('x'), enter}},
      {{"\r", "", "\n"}, {enter, lf}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redirected(c.feeds), c.keys) << ::testing::PrintToString(c.feeds);
  }
}

TEST(KeyboardKeyDecoder, SingleBytesFollowTheCodeTableExceptEraseLineFeedAndZero) {
  for (int code = 0; code < 256; ++code) {
    if (code == 27) continue;  // starts a sequence
    const auto byte = static_cast<unsigned char>(code);
    // Takes the redirected result as the base and replaces it for the three codes where the
    // keyboard differs. Each call builds a fresh decoder, so no CR from an earlier code can
    // influence this one.
    std::vector<Key> expected = redirected({std::string(1, static_cast<char>(byte))});
    if (code == 0) expected = {k(kBell)};
    if (code == 10) expected = {k(KeyAction::LineFeed)};
    if (code == 127) expected = {k(KeyAction::Backspace)};
    EXPECT_EQ(keyboard(std::string(1, static_cast<char>(byte))), expected) << "code " << code;
  }
}

TEST(KeyboardKeyDecoder, EraseCharacterIsBackspaceOnlyAsAControlCodeWithoutAMeaningOfItsOwn) {
  struct Case {
    unsigned char erase = 0;
    unsigned char byte = 0;
    Key key;
  };
  // The terminal's erase character becomes Backspace when it is a control code that has no other
  // meaning: 127 does, but 3 stays Break and 13 stays Enter. Code 8 is Backspace whatever the
  // setting. Once the erase character is something else, 127 is an ordinary character.
  const Case cases[] = {
      {127, 127, k(KeyAction::Backspace)},
      {127, 8, k(KeyAction::Backspace)},
      {8, 127, ch(127)},
      {8, 8, k(KeyAction::Backspace)},
      {0, 127, ch(127)},
      {0, 0, k(kBell)},
      // A printable erase character is still typed: 8 stands in for it.
      {'#', '#', ch('#')},
      {'#', 8, k(KeyAction::Backspace)},
      {0xE9, 0xE9, ch(0xE9)},
      {3, 3, k(KeyAction::Break)},
      {13, 13, k(KeyAction::Enter)},
      {27, 127, ch(127)},
  };
  for (const Case& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(keyboard(byte, 1, c.erase), std::vector<Key>{c.key})
        << "erase " << int{c.erase} << " byte " << int{c.byte};
  }
}

// The bytes are a C string and end at the first zero, so a case here cannot contain a zero byte.
struct SequenceCase {
  const char* bytes;
  std::vector<Key> keys;
};

// Each case is also decoded split at every position: where a read ends must not matter.
void expectSequences(const std::vector<SequenceCase>& cases) {
  for (const SequenceCase& c : cases) {
    const std::string_view bytes = c.bytes;
    // Both ends are included, so one of the two reads may be empty: the six bytes of "\x1b[1;5D"
    // are tried in seven ways. There is no flush between the halves, which means a held prefix has
    // to survive until the next read.
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
      EXPECT_EQ(keyboard(bytes, split), c.keys)
          << ::testing::PrintToString(std::string(bytes)) << " split at " << split;
    }
  }
}

// Enter that the terminal's own line editing turned into LF, or a terminal that sends every line
// with LF: only then is LF Enter at the keyboard.
TEST(KeyboardKeyDecoder, LineFeedIsEnterOnlyWhenTheTerminalMadeItSo) {
  const std::vector<unsigned char> bytes = {'5', 10, '7'};
  struct Case {
    bool lineFeedIsEnter;
    bool cooked;
    KeyAction lineFeed;
  };
  // Either condition alone is enough to turn LF into Enter. One is fixed when the decoder is
  // built, the other is passed with each read.
  for (const Case& c : {Case{false, false, KeyAction::LineFeed},
                        Case{false, true, KeyAction::Enter}, Case{true, false, KeyAction::Enter}}) {
    KeyboardKeyDecoder decoder(127, c.lineFeedIsEnter);
    std::vector<Key> keys;
    decoder.feed(bytes, keys, c.cooked);
    EXPECT_EQ(keys, (std::vector<Key>{ch('5'), k(c.lineFeed), ch('7')}))
        << "line feed is Enter: " << c.lineFeedIsEnter << ", cooked: " << c.cooked;
  }
}

TEST(KeyboardKeyDecoder, CursorAndEditingKeysInEveryEncoding) {
  const Key left = k(KeyAction::Left), right = k(KeyAction::Right);
  const Key home = k(KeyAction::Home), end = k(KeyAction::End);
  // Home and End each have several numbers, 1 and 7 for one, 4 and 8 for the other. Leading zeros
  // in a parameter are ignored, so 0001 counts as 1, and text or another sequence may follow
  // directly in the same read.
  expectSequences({
      {"\x1b[A", {k(kBell)}},
      {"\x1b[B", {k(kBell)}},
      {"\x1b[C", {right}},
      {"\x1b[D", {left}},
      {"\x1bOA", {k(kBell)}},
      {"\x1bOB", {k(kBell)}},
      {"\x1bOC", {right}},
      {"\x1bOD", {left}},
      {"\x1b[H", {home}},
      {"\x1b[1~", {home}},
      {"\x1b[7~", {home}},
      {"\x1bOH", {home}},
      {"\x1b[F", {end}},
      {"\x1b[4~", {end}},
      {"\x1b[8~", {end}},
      {"\x1bOF", {end}},
      {"\x1b[2~", {k(KeyAction::ToggleInsert)}},
      {"\x1b[3~", {k(KeyAction::Delete)}},
      {"\x1b[5~", {k(kBell)}},  // PgUp
      {"\x1b[6~", {k(kBell)}},  // PgDn
      {"\x1b[1;1D", {left}},    // an explicit "no modifier"
      {"\x1b[0001;5C", {k(KeyAction::WordRight)}},
      {"\x1b[Dab", {left, ch('a'), ch('b')}},
      {"\x1b[D\x1b[C", {left, right}},
  });
}

TEST(KeyboardKeyDecoder, CtrlWithCursorKeys) {
  const Key wordLeftKey = k(KeyAction::WordLeft), wordRightKey = k(KeyAction::WordRight);
  const Key toEnd = k(KeyAction::DeleteToEnd);
  // The parameter 5 after the semicolon marks Ctrl. Ctrl+End deletes to the end under both of its
  // numbers, whereas Ctrl+Home rings although plain Home moves the cursor. The rxvt forms carry no
  // 5: they mark Ctrl with a lower-case letter or a final "^".
  expectSequences({
      {"\x1b[1;5D", {wordLeftKey}},
      {"\x1b[1;5C", {wordRightKey}},
      {"\x1b[1;5F", {toEnd}},
      {"\x1b[1;5H", {k(kBell)}},
      {"\x1b[1;5A", {k(kBell)}},
      {"\x1b[1;5B", {k(kBell)}},
      {"\x1b[4;5~", {toEnd}},
      {"\x1b[8;5~", {toEnd}},
      {"\x1b[1;5~", {k(kBell)}},
      {"\x1b[7;5~", {k(kBell)}},
      {"\x1bO5D", {wordLeftKey}},
      {"\x1bO5C", {wordRightKey}},
      // rxvt
      {"\x1bOd", {wordLeftKey}},
      {"\x1bOc", {wordRightKey}},
      {"\x1b[8^", {toEnd}},
      {"\x1b[7^", {k(kBell)}},
  });
}

TEST(KeyboardKeyDecoder, FunctionKeysDoNothing) {
  // These are recognised and swallowed in silence, unlike unknown sequences, which ring. The
  // numbers have gaps, for instance 16 and 22, which are not in this list.
  const char* keys[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[11~", "\x1b[12~",
                        "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                        "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[[A",  "\x1b[[B",
                        "\x1b[[C",  "\x1b[[D",  "\x1b[[E"};
  std::vector<SequenceCase> cases;
  for (const char* key : keys) cases.push_back({key, {k(kNothing)}});
  expectSequences(cases);
}

TEST(KeyboardKeyDecoder, ModifiedAltAndUnknownKeysRing) {
  // Each sequence must be consumed whole and ring once; if decoding stopped early, its remaining
  // bytes would be typed into the answer. That includes a parameter too large for 32 bits. ESC
  // with CR or 127 behind it rings too, without giving Enter or Backspace. The 1 after ESC is
  // written \x31 because a plain 1 would be read as part of the hex escape before it.
  const char* keys[] = {"\x1b[1;2D",   "\x1b[1;3C",     "\x1b[1;6D",
                        "\x1b[1;2P",   "\x1bO2P",       "\x1b[15;5~",
                        "\x1b[3;5~",   "\x1b[2;3~",     "\x1b[5;5~",
                        "\x1b[25~",    "\x1b[99~",      "\x1b[Z",
                        "\x1b[G",      "\x1b[E",        "\x1b[~",
                        "\x1b[5C",     "\x1b[?1~",      "\x1b[1:5D",
                        "\x1b[1;2;3~", "\x1b[27;5;13~", "\x1b[99999999999999~",
                        "\x1b[[F",     "\x1bOZ",        "\x1bx",
                        "\x1b\x31",    "\x1b\x7f",      "\x1b\r",
                        "\x1b\x80"};
  std::vector<SequenceCase> cases;
  for (const char* key : keys) cases.push_back({key, {k(kBell)}});
  expectSequences(cases);
}

TEST(KeyboardKeyDecoder, ApplicationKeypadEntersItsCharacters) {
  // The final letter is the character's code plus 0x40: "p" is 0x70 and gives 0x30, the digit 0,
  // and "M" is 0x4D and gives 0x0D, which is Enter.
  expectSequences({
      {"\x1bOp", {ch('0')}},
      {"\x1bOy", {ch('9')}},
      {"\x1bOn", {ch('.')}},
      {"\x1bOm", {ch('-')}},
      {"\x1bOk", {ch('+')}},
      {"\x1bOM", {k(KeyAction::Enter)}},
  });
}

TEST(KeyboardKeyDecoder, BrokenSequencesRingOnceAndTheBreakingByteStillCounts) {
  // The byte that cannot continue a sequence is handled afresh, so Ctrl+C works even in the middle
  // of one. What comes before it depends on how far the sequence got: ESC alone is the Esc key and
  // erases, while ESC with "[" can no longer be that key and rings. A second ESC starts a new
  // sequence, which may then complete normally.
  expectSequences({
      {"\x1b[1\x03", {k(kBell), k(KeyAction::Break)}},
      {"\x1b[[\x03", {k(kBell), k(KeyAction::Break)}},
      {"\x1b\x03", {k(KeyAction::Erase), k(KeyAction::Break)}},
      {"\x1b[\x1b[D", {k(kBell), k(KeyAction::Left)}},
      {"\x1b\x1b[D", {k(KeyAction::Erase), k(KeyAction::Left)}},
      {"\x1b\x1b", {k(KeyAction::Erase), k(KeyAction::Erase)}},
      {"\x1b[2\r", {k(kBell), k(KeyAction::Enter)}},
      {"\x1b[\xc3", {k(kBell), ch(0xc3)}},
  });
}

TEST(KeyboardKeyDecoder, TimeoutDecidesAHeldSequence) {
  struct Case {
    const char* bytes = nullptr;
    Key onFlush;
  };
  const Case cases[] = {
      {"\x1b", k(KeyAction::Erase)}, {"\x1b[", k(kBell)},  {"\x1bO", k(kBell)},
      {"\x1b[1;5", k(kBell)},        {"\x1b[[", k(kBell)}, {"\x1bO5", k(kBell)},
  };
  for (const Case& c : cases) {
    KeyboardKeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(bytesOf(c.bytes), keys);
    EXPECT_TRUE(keys.empty()) << ::testing::PrintToString(std::string(c.bytes));
    // While this is true the caller has to arrange for a flush, or a lone Esc would not take
    // effect until another key arrives.
    EXPECT_TRUE(decoder.pending());
    decoder.flush(keys);
    EXPECT_EQ(keys, std::vector<Key>{c.onFlush}) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_FALSE(decoder.pending());
    // The first flush must have cleared the held bytes; otherwise a repeated timeout would ring or
    // erase again.
    decoder.flush(keys);
    EXPECT_EQ(keys.size(), 1u) << "a second flush adds nothing";
  }
}

TEST(KeyboardKeyDecoder, SequenceSplitAcrossReadsIsHeldUntilComplete) {
  KeyboardKeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed(bytesOf("1\x1b"), keys);
  // Text ahead of the ESC is delivered at once and not held back together with the sequence.
  EXPECT_EQ(keys, std::vector<Key>{ch('1')});
  EXPECT_TRUE(decoder.pending());
  decoder.feed(bytesOf("[1;"), keys);
  EXPECT_TRUE(decoder.pending());
  // The D completes "\x1b[1;5D", so the 2 behind it is a typed character and no longer a
  // parameter.
  decoder.feed(bytesOf("5D2"), keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(keys, (std::vector<Key>{ch('1'), k(KeyAction::WordLeft), ch('2')}));
}

}  // namespace
}  // namespace tonerom
