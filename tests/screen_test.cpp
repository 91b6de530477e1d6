/*
 * Plays the bytes that AnswerScreen returns into small model terminals and compares the rows and
 * the cursor with the text and cursor of the LineEditor. TinyTerminal wraps, scrolls and obeys a
 * few escapes, while DumbTerminal takes plain characters and the simplest motions. The prompt is
 * fed to the terminal first, and AnswerScreen is told only its length. Each drawing has to be fed
 * before the next is asked for, since a redraw builds on what is already shown. The last tests
 * check how terminal names select the kind of screen and the cursor sequences.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tonerom {
namespace {

// Just enough of a terminal to check what the drawing bytes show: printable characters with the
// pending wrap at the last column, CR, LF with scrolling, and CSI A, B, C and J.
class TinyTerminal {
 public:
  TinyTerminal(int columns, int rows) : columns_(columns), rows_(rows) {
    // Rows are filled with blanks to the full width, so that put() can write by index and row()
    // gives strings of a fixed length to compare.
    lines_.assign(static_cast<std::size_t>(rows),
                  std::string(static_cast<std::size_t>(columns), ' '));
  }

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      // A sequence must be whole within one call; a chunk that ends in the middle of one fails the
      // test. ESC [ 12 C becomes control('C', 12), and -1 stands for no digits.
      if (c == '\x1b') {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t j = i + 2;
        int n = 0;
        bool any = false;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') {
          n = n * 10 + (bytes[j++] - '0');
          any = true;
        }
        ASSERT_LT(j, bytes.size());
        control(bytes[j], any ? n : -1);
        // j is at the final byte, and the loop's ++i steps past it.
        i = j;
      } else if (c == '\r') {
        // CR also cancels a pending wrap, so after a full row the next character overwrites column
        // 0 of that same row.
        col_ = 0;
        pending_ = false;
      } else if (c == '\n') {
        // LF keeps the column, so a drawing that wants column 0 has to send CR as well.
        lineFeed();
        pending_ = false;
      } else {
        // Nothing is filtered here: a raw control byte would land in a cell and differ from the
        // shown character that expectShown looks for.
        put(c);
      }
    }
  }

  // Rows cut or padded, nothing rewrapped; the cursor stays in its row.
  void resize(int columns) {
    columns_ = columns;
    for (std::string& line : lines_) line.resize(static_cast<std::size_t>(columns), ' ');
    // From 40 columns to 30, a cursor in column 35 moves to 29, which keeps put() inside the
    // shortened row.
    col_ = std::min(col_, columns - 1);
    pending_ = false;
  }

  std::string row(int r) const { return lines_[static_cast<std::size_t>(r)]; }
  int rows() const { return rows_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return col_; }

 private:
  void lineFeed() {
    if (row_ + 1 < rows_) {
      ++row_;
    } else {
      // On the last row the screen scrolls: the top row is lost, a blank one comes in below, and
      // row_ stays.
      lines_.erase(lines_.begin());
      lines_.push_back(std::string(static_cast<std::size_t>(columns_), ' '));
    }
  }
  void put(char c) {
    // With 10 columns the tenth character fills column 9 and only sets pending_; the eleventh
    // wraps first and lands in column 0 of the next row. Until then the cursor still reports
    // column 9, so a drawing that needs it on the next row has to bring it there itself.
    if (pending_) {
      col_ = 0;
      lineFeed();
      pending_ = false;
    }
    lines_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = c;
    if (col_ + 1 < columns_) {
      ++col_;
    } else {
      pending_ = true;
    }
  }
  void control(char final, int n) {
    // A missing number and 0 both mean one step.
    const int count = n < 1 ? 1 : n;
    pending_ = false;
    switch (final) {
      case 'A':
        row_ = std::max(0, row_ - count);
        break;
      case 'B':
        row_ = std::min(rows_ - 1, row_ + count);
        break;
      case 'C':
        col_ = std::min(columns_ - 1, col_ + count);
        break;
      case 'J':
        // Clears the cursor's own cell, the rest of its row and then all rows below. As many
        // blanks go in as cells come out, so the row keeps its width.
        lines_[static_cast<std::size_t>(row_)].replace(
            static_cast<std::size_t>(col_), std::string::npos,
            std::string(static_cast<std::size_t>(columns_ - col_), ' '));
        for (int r = row_ + 1; r < rows_; ++r) {
          lines_[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(columns_), ' ');
        }
        break;
      default:
        FAIL() << "unexpected control " << final;
    }
  }

  int columns_, rows_;
  int row_ = 0, col_ = 0;
  bool pending_ = false;
  std::vector<std::string> lines_;
};

// What the screen should show: the prompt and the answer, wrapped.
void expectShown(const TinyTerminal& terminal, std::string_view prompt, const LineEditor& editor,
                 int columns, int firstRow = 0) {
  std::string all(prompt);
  for (char c : editor.text) all += shownCharacter(c);
  const auto width = static_cast<std::size_t>(columns);
  // The + 1 adds a row when the text exactly fills its rows: 20 characters at width 10 also have
  // row 2 checked as blank, where the cursor may stand. At most 20 rows are compared.
  for (std::size_t r = 0; r * width < all.size() + 1 && r < 20; ++r) {
    std::string expected = all.substr(std::min(all.size(), r * width), width);
    expected.resize(width, ' ');
    EXPECT_EQ(terminal.row(firstRow + static_cast<int>(r)), expected) << "row " << r;
  }
  // A prompt of 6, a cursor at 4 and a width of 10 give cell 10, which is row 1, column 0, and not
  // the pending column 9 of row 0.
  const std::size_t cell = prompt.size() + editor.cursor;
  EXPECT_EQ(terminal.cursorRow(), firstRow + static_cast<int>(cell / width));
  EXPECT_EQ(terminal.cursorColumn(), static_cast<int>(cell % width));
}

TEST(AnswerScreen, RandomEditsShowTheAnswerWrappedWithTheCursorInPlace) {
  std::mt19937 random(20261222);
  for (int columns : {10, 13, 80}) {
    for (int round = 0; round < 40; ++round) {
      const std::string prompt = round % 2 ? "low = " : "high = ";
      // Forty rows are enough never to scroll: 30 groups of at most 12 characters and a prompt of
      // 7 make 367 cells, which is 37 rows of 10. Scrolling would shift the prompt away from row
      // 0.
      TinyTerminal terminal(columns, 40);
      terminal.feed(prompt);
      AnswerScreen screen(prompt.size());
      LineEditor editor;
      for (int step = 0; step < 30; ++step) {
        const int what = static_cast<int>(random() % 6);
        if (what <= 2) {
          std::string group(random() % 12 + 1, static_cast<char>('a' + random() % 26));
          if (random() % 7 == 0) group[0] = '\x01';  // shown as '?', never sent as is
          enterGroup(editor, group);
        } else if (what == 3) {
          backspace(editor);
        } else if (what == 4) {
          // The + 1 allows the place after the last character, and keeps the divisor above 0 for
          // an empty answer.
          editor.cursor = random() % (editor.text.size() + 1);
        } else {
          deleteToEnd(editor);
        }
        terminal.feed(screen.redraw(editor, columns));
        expectShown(terminal, prompt, editor, columns);
        // EXPECT does not end the test, so it is left at the first wrong drawing; every later one
        // would build on the damage.
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(AnswerScreen, MoveToEndLeavesTheCursorAfterTheAnswer) {
  TinyTerminal terminal(10, 10);
  terminal.feed("low = ");
  AnswerScreen screen(6);
  LineEditor editor;
  enterGroup(editor, "1234567890123456");
  // Prompt and answer take 6 + 16 = 22 cells. The cursor starts in cell 8 on row 0, so moveToEnd
  // has to go down to row 2, column 2.
  editor.cursor = 2;
  terminal.feed(screen.redraw(editor, 10));
  terminal.feed(screen.moveToEnd(10));
  EXPECT_EQ(terminal.cursorRow(), 2);
  EXPECT_EQ(terminal.cursorColumn(), 2);
}

TEST(AnswerScreen, NothingToDrawWhenNothingChanged) {
  AnswerScreen screen(6);
  LineEditor editor;
  enterGroup(editor, "12");
  // The bytes are dropped on purpose: the call is made so that `screen` holds this drawing as the
  // one shown.
  screen.redraw(editor, 80);
  EXPECT_EQ(screen.redraw(editor, 80), "");
}

// A terminal without cursor addressing and with unbounded rows: printable characters, backspace
// within the row, CR and LF. Any other byte, an escape above all, fails the test.
class DumbTerminal {
 public:
  void feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\b') {
        // Backspace stops at column 0 and never climbs to the row above, so an answer that had
        // wrapped could not be edited this way.
        if (col_ > 0) --col_;
      } else if (c == '\r') {
        col_ = 0;
      } else if (c == '\n') {
        if (++row_ == rows_.size()) rows_.emplace_back();
      } else {
        ASSERT_TRUE(c >= 32 && c < 127) << "byte " << static_cast<int>(c);
        std::string& line = rows_[row_];
        // After an LF without CR the column can lie beyond the end of a new row; the gap is filled
        // with blanks before the character is written.
        if (line.size() <= col_) line.resize(col_ + 1, ' ');
        line[col_++] = c;
      }
    }
  }

  std::string row(std::size_t r) const { return r < rows_.size() ? rows_[r] : std::string(); }
  std::size_t cursorRow() const { return row_; }
  std::size_t cursorColumn() const { return col_; }

 private:
  // The 1 cannot become a string, so the braces choose the count: one empty row, which row_ = 0
  // needs from the start.
  std::vector<std::string> rows_{1};
  std::size_t row_ = 0, col_ = 0;
};

// The row shows the prompt and the answer, then at most blanks; the cursor is in place.
void expectShownOnRow(const DumbTerminal& terminal, std::size_t row, std::string_view prompt,
                      const LineEditor& editor) {
  std::string expected(prompt);
  for (char c : editor.text) expected += shownCharacter(c);
  std::string shown = terminal.row(row);
  EXPECT_EQ(shown.substr(0, expected.size()), expected) << "row " << row;
  // Without a clearing escape, deleted characters can only be overwritten with blanks, so blanks
  // after the answer are accepted.
  if (shown.size() > expected.size()) {
    EXPECT_EQ(shown.find_first_not_of(' ', expected.size()), std::string::npos) << "row " << row;
  }
  EXPECT_EQ(terminal.cursorRow(), row);
  EXPECT_EQ(terminal.cursorColumn(), prompt.size() + editor.cursor);
}

void randomEdit(std::mt19937& random, LineEditor& editor) {
  // Three of the seven outcomes add text, so the answer tends to grow while the deletions and
  // cursor jumps strike at varied places.
  const int what = static_cast<int>(random() % 7);
  if (what <= 2) {
    std::string group(random() % 12 + 1, static_cast<char>('a' + random() % 26));
    // Even a control character is shown in a single cell, so text.size() still counts the cells
    // used.
    if (random() % 7 == 0) group[0] = '\x01';
    enterGroup(editor, group);
  } else if (what == 3) {
    backspace(editor);
  } else if (what == 4) {
    editor.cursor = random() % (editor.text.size() + 1);
  } else if (what == 5) {
    deleteToEnd(editor);
  } else {
    deleteUnderCursor(editor);
  }
}

TEST(AnswerScreen, DumbScreenEditsInOneRowWithoutEscapes) {
  std::mt19937 random(20270105);
  // The prompt-less case is the answer on a screen of its own.
  for (const std::string prompt : {"low = ", "high = ", ""}) {
    for (int round = 0; round < 40; ++round) {
      DumbTerminal terminal;
      terminal.feed(prompt);
      AnswerScreen screen(prompt.size(), ScreenKind::Dumb);
      LineEditor editor;
      for (int step = 0; step < 30; ++step) {
        randomEdit(random, editor);
        // A narrow width given must not bring any wrapping.
        terminal.feed(screen.redraw(editor, 10));
        expectShownOnRow(terminal, 0, prompt, editor);
        if (::testing::Test::HasFailure()) return;
      }
      // Although 10 columns are passed, the end is counted without wrapping: "low = " and 20
      // characters leave the cursor in column 26 of row 0.
      terminal.feed(screen.moveToEnd(10));
      EXPECT_EQ(terminal.cursorRow(), 0u);
      EXPECT_EQ(terminal.cursorColumn(), prompt.size() + editor.text.size());
    }
  }
}

TEST(AnswerScreen, RedrawOnNewRowDrawsAfreshBelowAndLeavesOldRowsAlone) {
  struct Case {
    int before, after;
    bool promptShown;
  };
  std::mt19937 random(20270106);
  // The pairs cover a narrower, a wider and an unchanged width, an answer that spans several rows
  // at 13 columns, and a prompt that was never shown.
  for (const Case c : {Case{40, 30, true}, Case{30, 40, true}, Case{13, 40, true},
                       Case{13, 13, true}, Case{40, 30, false}}) {
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(::testing::Message() << c.before << " to " << c.after << " round " << round);
      const std::string prompt = round % 2 ? "low = " : "high = ";
      // When promptShown is false, AnswerScreen starts with a length of 0. redrawOnNewRow is still
      // handed the prompt below, but must not print it, because the expected rows begin with the
      // answer.
      const std::string shownPrompt = c.promptShown ? prompt : "";
      // Sixty rows leave room for both drawings. At 13 columns the old one takes at most 11 rows
      // (139 cells) and the new one 26 (331 cells), so nothing scrolls and newRow stays valid.
      TinyTerminal terminal(c.before, 60);
      terminal.feed(shownPrompt);
      AnswerScreen screen(shownPrompt.size());
      LineEditor editor;
      for (auto step = static_cast<int>(random() % 12); step > 0; --step) {
        randomEdit(random, editor);
        terminal.feed(screen.redraw(editor, c.before));
      }
      // A random cursor lets the resize find it on any row of the answer, not only the last. Old
      // rows below it then lie where the new drawing goes, and have to be cleared.
      editor.cursor = random() % (editor.text.size() + 1);
      terminal.feed(screen.redraw(editor, c.before));
      terminal.resize(c.after);
      const int newRow = terminal.cursorRow() + 1;
      // Everything down to and including the cursor's row is saved after the resize, as already
      // cut or padded, because the new drawing must leave it alone.
      std::vector<std::string> above;
      above.reserve(static_cast<std::size_t>(newRow));
      for (int r = 0; r < newRow; ++r) above.push_back(terminal.row(r));

      // Keys that came with the resize are drawn by the new drawing, not a redraw before it.
      randomEdit(random, editor);
      terminal.feed(screen.redrawOnNewRow(prompt, editor, c.after));
      for (int step = 0; step < 15; ++step) {
        expectShown(terminal, shownPrompt, editor, c.after, newRow);
        // The + 1 counts the row the cursor needs after a full one: 30 cells at width 30 use 2
        // rows. All rows below must be blank, so remains of the old answer show up here.
        const auto used = static_cast<int>(shownPrompt.size() + editor.text.size()) / c.after + 1;
        for (int r = newRow + used; r < terminal.rows(); ++r) {
          EXPECT_EQ(terminal.row(r), std::string(static_cast<std::size_t>(c.after), ' '))
              << "row " << r;
        }
        for (int r = 0; r < newRow; ++r) EXPECT_EQ(terminal.row(r), above[r]) << "row " << r;
        if (::testing::Test::HasFailure()) return;
        randomEdit(random, editor);
        // Ordinary redraws have to go on from the new row and width; one that still measured from
        // the old place would damage the saved rows.
        terminal.feed(screen.redraw(editor, c.after));
      }
    }
  }
}

TEST(AnswerScreen, RedrawOnNewRowOnADumbScreen) {
  std::mt19937 random(20270107);
  for (int round = 0; round < 30; ++round) {
    const std::string prompt = "low = ";
    DumbTerminal terminal;
    terminal.feed(prompt);
    AnswerScreen screen(prompt.size(), ScreenKind::Dumb);
    LineEditor editor;
    for (auto step = static_cast<int>(random() % 12); step > 0; --step) {
      randomEdit(random, editor);
      terminal.feed(screen.redraw(editor, 40));
    }
    // The whole row is saved, trailing blanks included, and has to stay the same through all later
    // edits.
    const std::string old = terminal.row(0);
    randomEdit(random, editor);
    // The width drops from 40 to 30, but a dumb screen does not wrap, so the new drawing takes
    // exactly row 1.
    terminal.feed(screen.redrawOnNewRow(prompt, editor, 30));
    for (int step = 0; step < 15; ++step) {
      expectShownOnRow(terminal, 1, prompt, editor);
      EXPECT_EQ(terminal.row(0), old);
      if (::testing::Test::HasFailure()) return;
      randomEdit(random, editor);
      terminal.feed(screen.redraw(editor, 30));
    }
    terminal.feed(screen.moveToEnd(30));
    EXPECT_EQ(terminal.cursorColumn(), prompt.size() + editor.text.size());
  }
}

TEST(ScreenKinds, DumbOnlyWithoutTermOrWithDumb) {
  // An empty name is treated like "dumb", so escapes are sent only to a terminal that has given
  // some other name.
  EXPECT_EQ(screenKindFor(""), ScreenKind::Dumb);
  EXPECT_EQ(screenKindFor("dumb"), ScreenKind::Dumb);
  EXPECT_EQ(screenKindFor("xterm-256color"), ScreenKind::Capable);
  EXPECT_EQ(screenKindFor("linux"), ScreenKind::Capable);
}

TEST(CursorShapes, ByTerminalKind) {
  // The sequence depends on the terminal's family: xterm, screen and tmux names get one ending in
  // q, while "linux" gets one ending in c. The mode or the default then sets the number in it.
  EXPECT_EQ(cursorShape(cursorStyleFor("xterm-256color"), EditMode::Overwrite), "\x1b[4 q");
  EXPECT_EQ(cursorShape(cursorStyleFor("screen"), EditMode::Insert), "\x1b[2 q");
  EXPECT_EQ(defaultCursorShape(cursorStyleFor("tmux-256color")), "\x1b[0 q");
  EXPECT_EQ(cursorShape(cursorStyleFor("linux"), EditMode::Insert), "\x1b[?6c");
  EXPECT_EQ(defaultCursorShape(cursorStyleFor("linux")), "\x1b[?0c");
  // A dumb or unnamed terminal gets an empty string, so its output stays free of escapes even if
  // the result is written unchecked.
  EXPECT_EQ(cursorShape(cursorStyleFor("dumb"), EditMode::Insert), "");
  EXPECT_EQ(defaultCursorShape(cursorStyleFor("")), "");
}

}  // namespace
}  // namespace tonerom
