/*
 * Checks the editor behind the prompts: a decoder turns bytes into keys, and applyKeys runs them
 * over a text, a cursor and a mode. It reports how many keys it used, how many bells to ring and
 * whether Enter or Break ended the answer. A caller drops the used keys and gives the rest to a
 * fresh editor, which is how input typed ahead reaches the next prompt. The tables go from whole
 * key strings over single keys and word moves to the 255 character limit, and finally compare
 * keyboard with redirected input.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace tonerom {
namespace {

constexpr EditMode kOverwrite = EditMode::Overwrite;
constexpr EditMode kInsert = EditMode::Insert;

// Keyboard keys, as an xterm sends them.
const std::string kLeft = "\x1b[D";
// These are std::string objects so that a table row can join them with +, which two character
// arrays would not allow.
const std::string kRight = "\x1b[C";
const std::string kUp = "\x1b[A";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kDel = "\x1b[3~";
const std::string kIns = "\x1b[2~";
const std::string kCtrlLeft = "\x1b[1;5D";
const std::string kCtrlRight = "\x1b[1;5C";
const std::string kCtrlEnd = "\x1b[1;5F";
const std::string kCtrlHome = "\x1b[1;5H";
const std::string kPgUp = "\x1b[5~";
const std::string kF1 = "\x1bOP";
// This is Backspace because the decoder below is built with its default erase character; in
// redirected input the same byte is an ordinary character.
const std::string kBackspace = "\x7f";
const std::string kCtrlU = "\x15";

std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The flush turns a trailing lone ESC into the Erase key, which the Esc case below depends on.
std::vector<Key> keyboardKeys(std::string_view bytes) {
  KeyboardKeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed(bytesOf(bytes), keys);
  decoder.flush(keys);
  return keys;
}

std::vector<Key> characters(std::size_t count, char c = 'a') {
  return std::vector<Key>(count, Key{KeyAction::Character, static_cast<unsigned char>(c)});
}

// Lets a case put another key between two runs of characters, which matters because such a key
// ends a group.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LineEditor, KeyboardEditing) {
  struct Case {
    std::string bytes;  // one read from the keyboard
    std::string text;
    std::size_t cursor;
    EditMode mode;
    int bells;
  };
  // In "abc", Left, Left, "xyz" the cursor stands at 1, so x and y replace b and c and z is
  // appended, giving "axyz" with the cursor at 4. Right at the end of the text adds a space, while
  // End does not. The row with nine bells has Up, Down, PgUp, Ctrl+Home, ESC x and the codes 7,
  // 12, 30 and 31, one bell for each.
  const Case cases[] = {
      {"12", "12", 2, kOverwrite, 0},
      // Overwrite replaces, and appends once past the end.
      {"abc" + kHome + "x", "xbc", 1, kOverwrite, 0},
      {"abc" + kLeft + kLeft + "xyz", "axyz", 4, kOverwrite, 0},
      // Insert moves the rest right.
      {"abc" + kHome + kIns + "x", "xabc", 1, kInsert, 0},
      {"ac" + kLeft + kIns + "b", "abc", 2, kInsert, 0},
      {"abc" + kHome + kRight, "abc", 1, kOverwrite, 0},
      {"12" + kRight, "12 ", 3, kOverwrite, 0},
      {"12" + kRight + kRight, "12  ", 4, kOverwrite, 0},
      {kLeft, "", 0, kOverwrite, 0},
      {"abc" + kHome + kEnd, "abc", 3, kOverwrite, 0},
      {"abc" + kBackspace, "ab", 2, kOverwrite, 0},
      {"abc\b", "ab", 2, kOverwrite, 0},
      {"abc" + kLeft + kBackspace, "ac", 1, kOverwrite, 0},
      {"abc" + kHome + kBackspace, "bc", 0, kOverwrite, 0},
      {kBackspace + kBackspace, "", 0, kOverwrite, 0},
      {"abc" + kHome + kDel, "bc", 0, kOverwrite, 0},
      {"abc" + kDel, "abc", 3, kOverwrite, 0},
      {"abc" + kLeft + kIns + kDel + kBackspace, "a", 1, kInsert, 0},
      {"abcdef" + kLeft + kLeft + kLeft + kCtrlEnd, "abc", 3, kOverwrite, 0},
      {"abcdef" + kHome + kRight + "\x05", "a", 1, kOverwrite, 0},
      {"abc" + kCtrlU, "", 0, kOverwrite, 0},
      {"abc" + kLeft + "\x1b", "", 0, kOverwrite, 0},  // Esc, decided by the timeout
      {"abc def" + kCtrlLeft, "abc def", 4, kOverwrite, 0},
      {"abc def" + kCtrlLeft + kCtrlLeft, "abc def", 0, kOverwrite, 0},
      {"abc def" + kHome + kCtrlRight, "abc def", 4, kOverwrite, 0},
      {"abc" + kIns + kIns + kHome + "x", "xbc", 1, kOverwrite, 0},
      // Tab: spaces to the next multiple of 8, in the current mode.
      {"\t", std::string(8, ' '), 8, kOverwrite, 0},
      {"abc\t", "abc     ", 8, kOverwrite, 0},
      {"abcdefgh\t", "abcdefgh        ", 16, kOverwrite, 0},
      {"a\tb", "a       b", 9, kOverwrite, 0},
      {"abcdefghij" + kHome + "\t", "        ij", 8, kOverwrite, 0},
      {"ab" + kHome + kIns + "\t", "        ab", 8, kInsert, 0},
      // Keys that only ring, and keys that do nothing at all.
      {"12" + kUp + "\x1b[B" + kPgUp + kCtrlHome + "\x1bx\x07\x0c\x1e\x1f", "12", 2, kOverwrite, 9},
      {"12" + kIns + kUp, "12", 2, kInsert, 1},
      {"12" + kF1 + "\x1b[24~\x14", "12", 2, kOverwrite, 0},
      // Ctrl+J at the keyboard: ignored, but insert mode ends.
      {"12" + kIns + "\n", "12", 2, kOverwrite, 0},
  };
  for (const Case& c : cases) {
    // A new editor starts empty and in overwrite mode, which the rows without Ins rely on.
    LineEditor editor;
    const std::vector<Key> keys = keyboardKeys(c.bytes);
    const EditStep step = applyKeys(editor, keys);
    const std::string name = ::testing::PrintToString(c.bytes);
    EXPECT_EQ(editor.text, c.text) << name;
    EXPECT_EQ(editor.cursor, c.cursor) << name;
    EXPECT_EQ(editor.mode, c.mode) << name;
    EXPECT_EQ(step.bells, c.bells) << name;
    EXPECT_EQ(step.end, EditEnd::None) << name;
    // With no Enter or Break in these rows, nothing may be left over for a later prompt.
    EXPECT_EQ(step.consumed, keys.size()) << name;
  }
}

TEST(LineEditor, WhatEachKeyDoesToTheMode) {
  struct Case {
    KeyAction action;
    EditMode modeAfterInsert;
    int bells;
    EditEnd end;
  };
  // Typing, Backspace, Delete, Tab and the keys that ring or do nothing leave insert mode on.
  // Cursor moves, the larger deletions, LineFeed, Enter and Break end it, and Ins toggles it off.
  const Case cases[] = {
      {KeyAction::Character, kInsert, 0, EditEnd::None},
      {KeyAction::Enter, kOverwrite, 0, EditEnd::Enter},
      {KeyAction::Break, kOverwrite, 0, EditEnd::Break},
      {KeyAction::LineFeed, kOverwrite, 0, EditEnd::None},
      {KeyAction::Left, kOverwrite, 0, EditEnd::None},
      {KeyAction::Right, kOverwrite, 0, EditEnd::None},
      {KeyAction::Home, kOverwrite, 0, EditEnd::None},
      {KeyAction::End, kOverwrite, 0, EditEnd::None},
      {KeyAction::WordLeft, kOverwrite, 0, EditEnd::None},
      {KeyAction::WordRight, kOverwrite, 0, EditEnd::None},
      {KeyAction::DeleteToEnd, kOverwrite, 0, EditEnd::None},
      {KeyAction::Erase, kOverwrite, 0, EditEnd::None},
      {KeyAction::Backspace, kInsert, 0, EditEnd::None},
      {KeyAction::Delete, kInsert, 0, EditEnd::None},
      {KeyAction::Tab, kInsert, 0, EditEnd::None},
      {KeyAction::ToggleInsert, kOverwrite, 0, EditEnd::None},
      {KeyAction::Bell, kInsert, 1, EditEnd::None},
      {KeyAction::Nothing, kInsert, 0, EditEnd::None},
  };
  for (const Case& c : cases) {
    // Each key carries an x, so the same line can build the Character case as well as the others.
    const Key key{c.action, 'x'};
    const std::string name = "action " + std::to_string(static_cast<int>(c.action));

    // The cursor is inside the text, so Left, Right, Backspace and Delete all have something to
    // act on.
    LineEditor editor{"abc", 1, kInsert};
    const EditStep step = applyKeys(editor, std::span(&key, 1));
    EXPECT_EQ(editor.mode, c.modeAfterInsert) << name;
    EXPECT_EQ(step.bells, c.bells) << name;
    EXPECT_EQ(step.end, c.end) << name;
    // The key that ends an answer counts as used; otherwise the next prompt would receive the same
    // Enter again.
    EXPECT_EQ(step.consumed, 1u) << name;

    // Only Ins ever switches insert mode on.
    LineEditor overwrite{"abc", 1, kOverwrite};
    applyKeys(overwrite, std::span(&key, 1));
    EXPECT_EQ(overwrite.mode, c.action == KeyAction::ToggleInsert ? kInsert : kOverwrite) << name;
  }
}

TEST(LineEditor, WordMoves) {
  struct Case {
    std::string text;
    std::size_t cursor;
    std::size_t afterLeft;
    std::size_t afterRight;
  };
  // A word is a run of ASCII letters and digits. Left goes to the nearest word start before the
  // cursor, or to 0 if there is none; Right goes to the next word start after it, or to the end of
  // the text. The literals with \xe9 are split because the letters c and d are hex digits and
  // would be taken into the escape.
  const Case cases[] = {
      {"abc def", 7, 4, 7},  // at the end
      {"abc def", 5, 4, 7},  // inside a word: its start; no next word: the end
      {"abc def", 4, 0, 7},  // at a word's start: the word before
      {"abc def", 3, 0, 4},  // in the gap
      {"abc def", 0, 0, 4},
      {"abc  def", 4, 0, 5},
      {"  abc", 0, 0, 2},
      {"  abc", 2, 0, 5},
      {"a.b", 1, 0, 2},    // punctuation is no word
      {"x1_y2", 5, 3, 5},  // neither is "_"
      {"x1_y2", 0, 0, 3},
      {"ab\xe9"
       "cd",
       0, 0, 3},  // nor a byte above 127
      {"ab\xe9"
       "cd",
       5, 3, 5},
      {"...", 3, 0, 3},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    LineEditor left{c.text, c.cursor, kOverwrite};
    wordLeft(left);
    EXPECT_EQ(left.cursor, c.afterLeft) << '"' << c.text << "\" at " << c.cursor;
    LineEditor right{c.text, c.cursor, kOverwrite};
    wordRight(right);
    EXPECT_EQ(right.cursor, c.afterRight) << '"' << c.text << "\" at " << c.cursor;
    // A word move stops at the end of the text and, unlike the Right key, adds no space there.
    EXPECT_EQ(right.text, c.text);
  }
}

// Characters that arrive together go in as groups of up to 16, each all or nothing.
TEST(LineEditor, LengthLimitAndGroups) {
  // With 240 characters in place, a group of 15 just reaches the limit of 255 and a group of 16
  // would make 256.
  const std::string x240(240, 'x');
  const std::string x255(255, 'x');
  const Key ctrlT{KeyAction::Nothing};
  const Key right{KeyAction::Right};
  const Key tab{KeyAction::Tab};
  struct Case {
    const char* name;
    LineEditor start;
    std::vector<Key> keys;
    std::string text;
    std::size_t cursor;
    int bells;
  };
  // 300 characters are 18 groups of 16 and one of 12. Fifteen groups fill 240, the next three
  // would each reach 256 and ring, and the last 12 bring the text to 252. Overwriting is measured
  // from the cursor, so 16 characters at 239 fit into a full answer, while inserting adds to the
  // whole length. A Tab at 250 needs six spaces to reach 256 and is refused; at 247 it needs one.
  const Case cases[] = {
      {"a full group fits", {x240, 240}, characters(15), x240 + std::string(15, 'a'), 255, 0},
      {"a group too long is refused whole", {x240, 240}, characters(16), x240, 240, 1},
      {"the next group is tried on its own", {x240, 240}, characters(17), x240 + "a", 241, 1},
      {"256 at once: the 16th group is refused",
       {},
       characters(256),
       std::string(240, 'a'),
       240,
       1},
      {"300 at once: groups 16 to 18 refused, the last 12 fit",
       {},
       characters(300),
       std::string(252, 'a'),
       252,
       3},
      {"a key between characters ends the group",
       {x240, 240},
       characters(8) + std::vector<Key>{ctrlT} + characters(9),
       x240 + std::string(8, 'a'),
       248,
       1},
      {"overwriting within 255 fits",
       {x255, 239},
       characters(16),
       std::string(239, 'x') + std::string(16, 'a'),
       255,
       0},
      {"overwriting past 255 does not", {x255, 240}, characters(16), x255, 240, 1},
      {"overwrite counts from the cursor",
       {std::string(250, 'x'), 240},
       characters(15),
       x240 + std::string(15, 'a'),
       255,
       0},
      {"insert counts the whole length", {x240, 0, kInsert}, characters(16), x240, 0, 1},
      {"insert into a full answer", {x255, 0, kInsert}, characters(1), x255, 0, 1},
      {"Right at the end of a full answer", {x255, 255}, {right}, x255, 255, 1},
      {"Right inside a full answer", {x255, 254}, {right}, x255, 255, 0},
      {"Tab that would pass 255",
       {std::string(250, 'x'), 250},
       {tab},
       std::string(250, 'x'),
       250,
       1},
      {"Tab that just fits",
       {std::string(247, 'x'), 247},
       {tab},
       std::string(247, 'x') + " ",
       248,
       0},
      {"Tab from 248 can never fit", {x255, 248}, {tab}, x255, 248, 1},
      {"Tab in insert mode counts the whole length",
       {std::string(250, 'x'), 0, kInsert},
       {tab},
       std::string(250, 'x'),
       0,
       1},
  };
  for (const Case& c : cases) {
    // The table is const, so the keys are applied to a copy of the starting state.
    LineEditor editor = c.start;
    const EditStep step = applyKeys(editor, c.keys);
    EXPECT_EQ(editor.text, c.text) << c.name;
    EXPECT_EQ(editor.cursor, c.cursor) << c.name;
    EXPECT_EQ(step.bells, c.bells) << c.name;
  }
}

TEST(LineEditor, TypedOneAtATimeTheAnswerStopsAt255) {
  LineEditor editor;
  const Key a{KeyAction::Character, 'a'};
  int bells = 0;
  // Each call is a group of one, so the text fills up to 255 and the last key alone is refused.
  // The same 256 characters in a single call stop at 240, because their last group is refused
  // whole.
  for (int i = 0; i < 256; ++i) bells += applyKeys(editor, std::span(&a, 1)).bells;
  EXPECT_EQ(editor.text, std::string(255, 'a'));
  EXPECT_EQ(bells, 1);
}

TEST(LineEditor, EnterAndBreakStopAndLeaveTheRestForTheNextPrompt) {
  LineEditor first;
  // This gives eight keys: 1, 2, Left, Up, Enter, 3, 4, Enter. The first call uses five of them,
  // with one bell for Up, and leaves three.
  const std::vector<Key> keys = keyboardKeys("12" + kLeft + kUp + "\r34\r");
  const EditStep step = applyKeys(first, keys);
  EXPECT_EQ(step.end, EditEnd::Enter);
  EXPECT_EQ(step.consumed, 5u);
  EXPECT_EQ(step.bells, 1);
  EXPECT_EQ(first.text, "12");  // the whole answer, wherever the cursor stood

  LineEditor second;
  // The span points into keys, so that vector has to stay alive and unchanged until the rest is
  // applied.
  const EditStep rest = applyKeys(second, std::span(keys).subspan(step.consumed));
  EXPECT_EQ(rest.end, EditEnd::Enter);
  EXPECT_EQ(rest.consumed, 3u);
  EXPECT_EQ(second.text, "34");

  LineEditor broken;
  // Three keys go in, and the call stops after the second. The Up behind the break would have
  // rung, so zero bells show that it was not applied.
  const std::vector<Key> withBreak = keyboardKeys("1\x03" + kUp);
  const EditStep stop = applyKeys(broken, withBreak);
  EXPECT_EQ(stop.end, EditEnd::Break);
  EXPECT_EQ(stop.consumed, 2u);
  EXPECT_EQ(stop.bells, 0) << "keys after the break are not applied";
  EXPECT_EQ(broken.text, "1");

  LineEditor idle;
  // An empty batch must be harmless, since a read may hold nothing but the start of an escape
  // sequence and yield no keys.
  const EditStep none = applyKeys(idle, {});
  EXPECT_EQ(none.consumed, 0u);
  EXPECT_EQ(none.end, EditEnd::None);
}

// Drives a redirected standard input through the decoder and fresh editors, the way the prompts
// use them: one batch per read.
struct Transcript {
  // An answer is added here when its Enter arrives; text still open when the reads run out goes to
  // unfinished instead.
  std::vector<std::string> answers;
  bool broke = false;
  std::string unfinished;
};

Transcript redirectedAnswers(const std::vector<std::string>& reads) {
  // Decoder and editor are both kept across reads: the first to pair a CR with a LF in the next
  // read, the second so that an answer may continue there.
  RedirectedKeyDecoder decoder;
  Transcript transcript;
  LineEditor editor;
  for (const std::string& read : reads) {
    std::vector<Key> keys;
    decoder.feed(bytesOf(read), keys);
    std::span<const Key> rest = keys;
    // One read can hold several answers, so the keys left after an Enter go round again. The loop
    // ends because each call uses at least one key of a batch that is not empty.
    while (!rest.empty()) {
      const EditStep step = applyKeys(editor, rest);
      rest = rest.subspan(step.consumed);
      if (step.end == EditEnd::Break) {
        transcript.broke = true;
        // Leaving here drops the rest of the input and the text typed so far, so unfinished stays
        // empty after a break.
        return transcript;
      }
      if (step.end == EditEnd::Enter) {
        transcript.answers.push_back(editor.text);
        // A fresh editor also resets the cursor and returns to overwrite mode; Ins pressed in one
        // answer must not carry over into the next.
        editor = LineEditor{};
      }
    }
  }
  transcript.unfinished = editor.text;
  return transcript;
}

TEST(LineEditor, RedirectedInput) {
  struct Case {
    std::vector<std::string> reads;
    std::vector<std::string> answers;
    std::string unfinished;
    bool broke;
  };
  // The LF of a CR LF pair arrives as LineFeed, which the editor ignores, so "5\r\n" gives one
  // answer and no empty second one. ESC erases at once here, and in "\x1b[D" the "[" and "D" are
  // then typed as text. The codes 29, 29 and 18 are Left, Left and Ins, so the 0 is inserted
  // before 12. The literal with a zero byte needs its length of 4, or the string would end after
  // the 1.
  const Case cases[] = {
      {{"5\r\n7\r\n"}, {"5", "7"}, "", false},
      {{"5\n7\n"}, {"5", "7"}, "", false},
      {{"5\r", "\n7\r", "\n"}, {"5", "7"}, "", false},
      {{"5\r\n\n"}, {"5", ""}, "", false},
      {{"12abc\r\n3\r\n"}, {"12abc", "3"}, "", false},
      {{"5\r\n"}, {"5"}, "", false},
      {{"5"}, {}, "5", false},
      {{std::string("1\0"
                    "2\r",
                    4)},
       {"1\xfe"
        "2"},
       "",
       false},
      {{"12\x7f\r"}, {"12\x7f"}, "", false},
      {{"12\b3\r"}, {"13"}, "", false},
      {{"1\t2\r"}, {"1       2"}, "", false},
      {{"abc\x1b"
        "5\r"},
       {"5"},
       "",
       false},
      {{"\x1b[D\r"}, {"[D"}, "", false},  // no escape sequences in a file
      {{"12\x1d\x1d\x12"
        "0\r"},
       {"012"},
       "",
       false},
      {{"12\x03"
        "3\r"},
       {},
       "",
       true},
      {{std::string(300, 'a') + "\r"}, {std::string(252, 'a')}, "", false},
  };
  for (const Case& c : cases) {
    const Transcript transcript = redirectedAnswers(c.reads);
    const std::string name = ::testing::PrintToString(c.reads);
    EXPECT_EQ(transcript.answers, c.answers) << name;
    EXPECT_EQ(transcript.unfinished, c.unfinished) << name;
    EXPECT_EQ(transcript.broke, c.broke) << name;
  }
}

TEST(LineEditor, KeyboardAndFileDifferOnlyInDelLineFeedAndZero) {
  struct Case {
    std::string bytes;
    std::string fromFile;
    std::string fromKeyboard;
  };
  // LF ends the file's answer at "5", while the keyboard ignores it and goes on to "57". A zero
  // byte is character 254 from a file and just a bell at the keyboard. Code 29 is Left in both, so
  // the 2 overwrites the 1.
  const Case cases[] = {
      {"12\x7f\r", "12\x7f", "1"},
      {"5\n7\r", "5", "57"},
      {std::string("1\0"
                   "2\r",
                   4),
       "1\xfe"
       "2",
       "12"},
      {"1\x1d"
       "2\r",
       "2", "2"},
  };
  for (const Case& c : cases) {
    // Just the first answer is compared, as "5\n7\r" gives two from a file; at(0) throws if there
    // is none, so a missing answer fails the test.
    EXPECT_EQ(redirectedAnswers({c.bytes}).answers.at(0), c.fromFile)
        << ::testing::PrintToString(c.bytes);
    LineEditor editor;
    // The result can be ignored because Enter leaves the text in the editor for the check that
    // follows.
    applyKeys(editor, keyboardKeys(c.bytes));
    EXPECT_EQ(editor.text, c.fromKeyboard) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace tonerom
