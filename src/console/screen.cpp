#include "console/screen.h"

#include <algorithm>

namespace tonerom {
namespace {

constexpr std::string_view kClearToEndOfScreen = "\x1b[J";

std::string csi(std::size_t count, char final) {
  return "\x1b[" + std::to_string(count) + final;
}

std::string shownText(std::string_view text) {
  std::string shown(text.size(), ' ');
  std::transform(text.begin(), text.end(), shown.begin(), shownCharacter);
  return shown;
}

}  // namespace

CursorStyle cursorStyleFor(std::string_view term) {
  if (term.empty() || term == "dumb") return CursorStyle::None;
  if (term == "linux") return CursorStyle::LinuxConsole;
  return CursorStyle::Standard;
}

std::string cursorShape(CursorStyle style, EditMode mode) {
  const bool insert = mode == EditMode::Insert;
  switch (style) {
    case CursorStyle::Standard:
      return insert ? "\x1b[2 q" : "\x1b[4 q";
    case CursorStyle::LinuxConsole:
      return insert ? "\x1b[?6c" : "\x1b[?2c";
    case CursorStyle::None:
      break;
  }
  return {};
}

std::string defaultCursorShape(CursorStyle style) {
  switch (style) {
    case CursorStyle::Standard:
      return "\x1b[0 q";
    case CursorStyle::LinuxConsole:
      return "\x1b[?0c";
    case CursorStyle::None:
      break;
  }
  return {};
}

char shownCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 32 && byte < 127 ? c : '?';
}

ScreenKind screenKindFor(std::string_view term) {
  return term.empty() || term == "dumb" ? ScreenKind::Dumb : ScreenKind::Capable;
}

// Back with backspaces, forward by printing again what the cells already show.
std::string AnswerScreen::moveAlongRow(std::size_t cell) {
  std::string out;
  if (cell < cursor_) {
    out.assign(cursor_ - cell, '\b');
  } else {
    out = shown_.substr(cursor_ - start_, cell - cursor_);
  }
  cursor_ = cell;
  return out;
}

std::string AnswerScreen::moveTo(std::size_t cell, int columns) {
  if (kind_ == ScreenKind::Dumb) return moveAlongRow(cell);
  const auto width = static_cast<std::size_t>(columns);
  std::string out;
  const std::size_t fromRow = cursor_ / width;
  const std::size_t toRow = cell / width;
  if (toRow < fromRow) out += csi(fromRow - toRow, 'A');
  if (toRow > fromRow) out += csi(toRow - fromRow, 'B');
  if (cursor_ % width != cell % width || toRow != fromRow) {
    out += '\r';
    if (cell % width != 0) out += csi(cell % width, 'C');
  }
  cursor_ = cell;
  return out;
}

std::string AnswerScreen::redraw(const LineEditor& editor, int columns) {
  if (columns <= 0) columns = 80;
  std::string shown = shownText(editor.text);

  const auto same = std::mismatch(shown.begin(), shown.end(), shown_.begin(), shown_.end());
  const auto unchanged = static_cast<std::size_t>(same.first - shown.begin());
  std::string out;
  if (unchanged < shown.size() || unchanged < shown_.size()) {
    out += moveTo(start_ + unchanged, columns);
    out.append(shown, unchanged);
    cursor_ = start_ + shown.size();
    if (kind_ == ScreenKind::Dumb) {
      // Nothing erases there: blanks over what the longer answer left.
      if (shown.size() < shown_.size()) {
        out.append(shown_.size() - shown.size(), ' ');
        cursor_ = start_ + shown_.size();
      }
    } else {
      // After the last column the terminal holds the cursor there until the next character;
      // step onto the next row, where our count already has it.
      if (shown.size() > unchanged && cursor_ % static_cast<std::size_t>(columns) == 0) {
        out += "\r\n";
      }
      if (shown.size() < shown_.size()) out += kClearToEndOfScreen;
    }
    shown_ = std::move(shown);
  }
  out += moveTo(start_ + editor.cursor, columns);
  return out;
}

std::string AnswerScreen::redrawOnNewRow(std::string_view prompt, const LineEditor& editor,
                                         int columns) {
  if (columns <= 0) columns = 80;
  // Old rows may have been rewrapped any way, so they are left alone; rows below the new one may
  // still hold the old drawing's tail.
  std::string out = "\r\n";
  if (kind_ == ScreenKind::Capable) out += kClearToEndOfScreen;
  if (start_ != 0) {
    start_ = prompt.size();
    out += shownText(prompt);
  }
  shown_ = shownText(editor.text);
  out += shown_;
  cursor_ = start_ + shown_.size();
  // Off the last column's pending wrap, as in redraw.
  if (kind_ == ScreenKind::Capable && cursor_ != 0 &&
      cursor_ % static_cast<std::size_t>(columns) == 0) {
    out += "\r\n";
  }
  out += moveTo(start_ + editor.cursor, columns);
  return out;
}

std::string AnswerScreen::moveToEnd(int columns) {
  if (columns <= 0) columns = 80;
  return moveTo(start_ + shown_.size(), columns);
}

}  // namespace tonerom
