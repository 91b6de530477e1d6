// Drawing the answer on a terminal: what bytes bring the screen from what it shows to what the
// editor holds. Pure: the caller writes the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/line_editor.h"

namespace tonerom {

enum class CursorStyle { None, Standard, LinuxConsole };

// Which cursor-shape sequences a terminal of this TERM understands.
CursorStyle cursorStyleFor(std::string_view term);

// The cursor for the mode (an underline for overwrite, a block for insert), or the terminal's own.
std::string cursorShape(CursorStyle style, EditMode mode);
std::string defaultCursorShape(CursorStyle style);

// The answer as the screen shows it: one cell per character, anything that is not printable
// ASCII as '?', so that no byte of an answer can drive the terminal.
char shownCharacter(char c);

enum class ScreenKind { Capable, Dumb };

// Capable terminals move the cursor and clear on command. A dumb one (TERM unset or "dumb", as
// in an editor's shell buffer) only prints, backspaces within the row and returns.
ScreenKind screenKindFor(std::string_view term);

class AnswerScreen {
 public:
  // `start` is the column where the answer begins, right after the prompt when the prompt is on
  // this screen; the row is the cursor's row at the start. On a dumb screen the row counts as
  // unbounded: `columns` is not used, nothing is wrapped by us.
  explicit AnswerScreen(std::size_t start, ScreenKind kind = ScreenKind::Capable)
      : start_(start), cursor_(start), kind_(kind) {}

  // From what was shown to `editor`, the screen cursor left at the editor's cursor.
  std::string redraw(const LineEditor& editor, int columns);
  // The screen cursor to the end of the answer, for Enter and Break.
  std::string moveToEnd(int columns);
  // Prompt and answer drawn whole from the start of a new row, the cursor at the editor's, for
  // when what the screen shows is no longer known (resized, stopped and continued). `prompt` is
  // drawn only when it is on this screen. Later calls build on this drawing at their `columns`.
  std::string redrawOnNewRow(std::string_view prompt, const LineEditor& editor, int columns);

 private:
  std::string moveTo(std::size_t cell, int columns);
  std::string moveAlongRow(std::size_t cell);

  std::size_t start_;
  std::size_t cursor_;  // cell of the screen cursor, counted from the start of its first row
  ScreenKind kind_;
  std::string shown_;  // the answer as drawn
};

}  // namespace tonerom
