/*
 * Prints a key as its action's name, followed for a character by its code, as in Character(65) for
 * A.
 */
#include "support/key_printer.h"

namespace tonerom {

void PrintTo(const Key& key, std::ostream* os) {
  // Indexed by the action's number, so the names must keep the order of KeyAction's values.
  static constexpr const char* kNames[] = {
      "Character",    "Enter", "Backspace", "Delete",    "Left",        "Right",
      "Home",         "End",   "WordLeft",  "WordRight", "DeleteToEnd", "Erase",
      "ToggleInsert", "Tab",   "LineFeed",  "Break",     "Bell",        "Nothing"};
  *os << kNames[static_cast<int>(key.action)];
  if (key.action == KeyAction::Character) *os << "(" << static_cast<int>(key.ch) << ")";
}

}  // namespace tonerom
