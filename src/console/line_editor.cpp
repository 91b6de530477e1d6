/*
 * Applies decoded keys to one answer line held in a LineEditor. applyKeys walks the batch: runs of
 * typed characters go through enterGroup, Enter and Break stop the walk, and other keys go to
 * applyKey, which picks the matching edit function. Typed characters, Tab and a Right at the end
 * of the text all pass the length check in enterGroup, so the text stays within kMaxAnswerLength.
 * The functions rely on the cursor being at most text.size() and leave it so.
 */
#include "console/line_editor.h"

#include <algorithm>

namespace tonerom {

namespace {

// Not std::isalnum: the answer holds raw bytes, and the locale must not make 0xE9 a letter.
bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void insertOff(LineEditor& editor) {
  editor.mode = EditMode::Overwrite;
}

// Checks the length the text would have afterwards. Overwriting grows it only past the old end:
// with 255 characters and the cursor at 250, a group of 5 fits, but 6 would make 256.
bool fits(const LineEditor& editor, std::size_t count) {
  if (editor.mode == EditMode::Insert) return editor.text.size() + count <= kMaxAnswerLength;
  return std::max(editor.text.size(), editor.cursor + count) <= kMaxAnswerLength;
}

}  // namespace

bool enterGroup(LineEditor& editor, std::string_view chars) {
  if (!fits(editor, chars.size())) return false;
  if (editor.mode == EditMode::Insert) {
    editor.text.insert(editor.cursor, chars);
  } else {
    // Fewer characters may remain than are typed; the surplus extends the text. With "abc", cursor
    // 2 and "xy", one character is replaced, giving "abxy" and cursor 4.
    const std::size_t replaced = std::min(chars.size(), editor.text.size() - editor.cursor);
    editor.text.replace(editor.cursor, replaced, chars);
  }
  editor.cursor += chars.size();
  return true;
}

bool tab(LineEditor& editor) {
  // Ranges from 1 to kTabWidth, never 0: cursor 5 gives 3 spaces, cursor 8 gives 8. In overwrite
  // mode they blank the characters passed over.
  const std::size_t count = kTabWidth - editor.cursor % kTabWidth;
  return enterGroup(editor, std::string(count, ' '));
}

bool moveRight(LineEditor& editor) {
  insertOff(editor);
  if (editor.cursor < editor.text.size()) {
    ++editor.cursor;
    return true;
  }
  // The mode is already Overwrite here, and at the end of the text that appends. At 255 characters
  // it is refused.
  return enterGroup(editor, " ");
}

void moveLeft(LineEditor& editor) {
  insertOff(editor);
  if (editor.cursor > 0) --editor.cursor;
}

void home(LineEditor& editor) {
  insertOff(editor);
  editor.cursor = 0;
}

void end(LineEditor& editor) {
  insertOff(editor);
  editor.cursor = editor.text.size();
}

// To the start of the word the cursor stands in, else of the word before it.
void wordLeft(LineEditor& editor) {
  insertOff(editor);
  // In "ab, cd", cursor 6 goes to 4, and cursor 4 skips the space and comma, then the word, to
  // reach 0.
  std::size_t i = editor.cursor;
  while (i > 0 && !isWordChar(editor.text[i - 1])) --i;
  while (i > 0 && isWordChar(editor.text[i - 1])) --i;
  editor.cursor = i;
}

// Past the rest of the current word and the gap after it: the start of the next word, or the end.
void wordRight(LineEditor& editor) {
  insertOff(editor);
  const std::string& text = editor.text;
  std::size_t i = editor.cursor;
  while (i < text.size() && isWordChar(text[i])) ++i;
  while (i < text.size() && !isWordChar(text[i])) ++i;
  editor.cursor = i;
}

void backspace(LineEditor& editor) {
  if (editor.cursor > 0) {
    --editor.cursor;
    editor.text.erase(editor.cursor, 1);
  } else if (!editor.text.empty()) {
    // At the start of the line the first character goes instead, and the cursor stays at 0.
    editor.text.erase(0, 1);
  }
}

void deleteUnderCursor(LineEditor& editor) {
  if (editor.cursor < editor.text.size()) editor.text.erase(editor.cursor, 1);
}

void deleteToEnd(LineEditor& editor) {
  insertOff(editor);
  // Only shortens, because the cursor is never past the end; a larger value would pad the text
  // with null characters.
  editor.text.resize(editor.cursor);
}

void erase(LineEditor& editor) {
  insertOff(editor);
  editor.text.clear();
  editor.cursor = 0;
}

void toggleInsert(LineEditor& editor) {
  editor.mode = editor.mode == EditMode::Insert ? EditMode::Overwrite : EditMode::Insert;
}

namespace {

// Consecutive Character keys from `from` on, at most kMaxGroup of them, as one group.
std::string characterGroup(std::span<const Key> keys, std::size_t from) {
  // The caller starts at a Character key, so the group is never empty; an empty one would keep
  // applyKeys from advancing.
  std::string group;
  for (std::size_t i = from;
       i < keys.size() && group.size() < kMaxGroup && keys[i].action == KeyAction::Character; ++i) {
    group.push_back(static_cast<char>(keys[i].ch));
  }
  return group;
}

// One key other than a typed character; false when it rings the bell.
bool applyKey(LineEditor& editor, KeyAction action) {
  switch (action) {
    case KeyAction::Backspace:
      backspace(editor);
      return true;
    case KeyAction::Delete:
      deleteUnderCursor(editor);
      return true;
    case KeyAction::Left:
      moveLeft(editor);
      return true;
    case KeyAction::Right:
      return moveRight(editor);
    case KeyAction::Home:
      home(editor);
      return true;
    case KeyAction::End:
      end(editor);
      return true;
    case KeyAction::WordLeft:
      wordLeft(editor);
      return true;
    case KeyAction::WordRight:
      wordRight(editor);
      return true;
    case KeyAction::DeleteToEnd:
      deleteToEnd(editor);
      return true;
    case KeyAction::Erase:
      erase(editor);
      return true;
    case KeyAction::ToggleInsert:
      toggleInsert(editor);
      return true;
    case KeyAction::Tab:
      return tab(editor);
    case KeyAction::LineFeed:
      insertOff(editor);
      return true;
    case KeyAction::Bell:
      return false;
    case KeyAction::Character:  // entered in groups by the caller
    case KeyAction::Enter:      // end the editing: the caller's
    case KeyAction::Break:
    case KeyAction::Nothing:
      return true;
  }
  return true;
}

}  // namespace

EditStep applyKeys(LineEditor& editor, std::span<const Key> keys) {
  EditStep step{0, 0, EditEnd::None};
  while (step.consumed < keys.size()) {
    const KeyAction action = keys[step.consumed].action;
    bool accepted = true;
    if (action == KeyAction::Character) {
      const std::string group = characterGroup(keys, step.consumed);
      // Counted before the outcome is known, so refused keys are dropped, not retried. With 250
      // characters and 20 more typed at the end, the group of 16 is refused with one bell, then
      // the remaining 4 fit, making 254.
      step.consumed += group.size();
      accepted = enterGroup(editor, group);
    } else if (action == KeyAction::Enter || action == KeyAction::Break) {
      ++step.consumed;
      insertOff(editor);
      step.end = action == KeyAction::Enter ? EditEnd::Enter : EditEnd::Break;
      return step;
    } else {
      ++step.consumed;
      accepted = applyKey(editor, action);
    }
    if (!accepted) ++step.bells;
  }
  return step;
}

}  // namespace tonerom
