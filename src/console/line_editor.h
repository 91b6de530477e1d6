// The answer line editor as a pure state machine: keys in; text, cursor, mode, bells and the end
// of editing out. Drawing the line is the caller's business.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "console/keys.h"

namespace tonerom {

inline constexpr std::size_t kMaxAnswerLength = 255;
inline constexpr std::size_t kMaxGroup = 16;
inline constexpr std::size_t kTabWidth = 8;

enum class EditMode { Overwrite, Insert };

// The whole editing state; every prompt starts with a fresh one.
struct LineEditor {
  std::string text;
  std::size_t cursor = 0;  // 0..text.size()
  EditMode mode = EditMode::Overwrite;
};

enum class EditEnd { None, Enter, Break };

struct EditStep {
  std::size_t consumed;  // keys taken; keys after an Enter or Break belong to the next prompt
  int bells;             // bells rung
  EditEnd end;
};

// Applies the keys that arrived together (one read). Consecutive Character keys are entered in
// groups of at most kMaxGroup; a group that does not fit is refused whole with one bell. Stops
// right after Enter or Break.
EditStep applyKeys(LineEditor& editor, std::span<const Key> keys);

// One function per key. Those returning bool return false when the key is refused and the bell
// should ring; the answer is then unchanged. The keys that move the cursor or erase (moveLeft,
// moveRight, home, end, wordLeft, wordRight, deleteToEnd, erase) also switch insert mode off.

// Enters `chars` at the cursor in the current mode, all of them or none.
bool enterGroup(LineEditor& editor, std::string_view chars);
// Spaces up to the next multiple of kTabWidth, entered like a group of typed spaces: in the
// current mode and all or none, so from position 248 on Tab only rings.
bool tab(LineEditor& editor);
// At the end this appends a space. Insert mode goes off even when the space is refused.
bool moveRight(LineEditor& editor);
void moveLeft(LineEditor& editor);
void home(LineEditor& editor);
void end(LineEditor& editor);
void wordLeft(LineEditor& editor);
void wordRight(LineEditor& editor);
void backspace(LineEditor& editor);
void deleteUnderCursor(LineEditor& editor);
void deleteToEnd(LineEditor& editor);
void erase(LineEditor& editor);
void toggleInsert(LineEditor& editor);

}  // namespace tonerom
