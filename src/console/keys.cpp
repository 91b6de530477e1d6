#include "console/keys.h"

#include <algorithm>

namespace tonerom {

namespace {

// The control codes that mean a key of their own, from a file as from the keyboard.
constexpr unsigned char kCtrlB = 2;  // Ctrl+Left
constexpr unsigned char kCtrlC = 3;  // Break
constexpr unsigned char kCtrlE = 5;  // Ctrl+End
constexpr unsigned char kCtrlF = 6;  // Ctrl+Right
constexpr unsigned char kBell = 7;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kTab = 9;
constexpr unsigned char kLf = 10;
constexpr unsigned char kCtrlK = 11;  // Home
constexpr unsigned char kCtrlL = 12;
constexpr unsigned char kCr = 13;
constexpr unsigned char kCtrlN = 14;  // End
constexpr unsigned char kCtrlR = 18;  // Ins
constexpr unsigned char kCtrlT = 20;  // function-key labels, which this tool does not show
constexpr unsigned char kCtrlU = 21;  // Esc
constexpr unsigned char kEsc = 27;
constexpr unsigned char kCursorRight = 28;
constexpr unsigned char kCursorLeft = 29;
constexpr unsigned char kCursorUp = 30;
constexpr unsigned char kCursorDown = 31;
// A NUL leads an extended key at the console, never a character of its own; from a file it
// must stay a character, so it enters 254.
constexpr unsigned char kNul = 0;
constexpr unsigned char kNulAsCharacter = 254;

// Modifier values in the xterm "1;m" form.
constexpr int kNoModifier = 1;
constexpr int kCtrl = 5;

Key key(KeyAction action) {
  return Key{action};
}

// The effect of a control code, the same from a file as from the keyboard. 0 and LF differ
// between the two and are handled by the callers.
Key codeKey(unsigned char code) {
  switch (code) {
    case kCtrlB:
      return key(KeyAction::WordLeft);
    case kCtrlC:
      return key(KeyAction::Break);
    case kCtrlE:
      return key(KeyAction::DeleteToEnd);
    case kCtrlF:
      return key(KeyAction::WordRight);
    case kBell:
    case kCtrlL:
    case kCursorUp:
    case kCursorDown:
      return key(KeyAction::Bell);
    case kBackspace:
      return key(KeyAction::Backspace);
    case kTab:
      return key(KeyAction::Tab);
    case kCtrlK:
      return key(KeyAction::Home);
    case kCr:
      return key(KeyAction::Enter);
    case kCtrlN:
      return key(KeyAction::End);
    case kCtrlR:
      return key(KeyAction::ToggleInsert);
    case kCtrlT:
      return key(KeyAction::Nothing);
    case kCtrlU:
    case kEsc:
      return key(KeyAction::Erase);
    case kCursorRight:
      return key(KeyAction::Right);
    case kCursorLeft:
      return key(KeyAction::Left);
    default:
      return Key{KeyAction::Character, code};
  }
}

// Keys of the "CSI n ~" family, n the first parameter.
KeyAction tildeKey(int number, int modifier) {
  const bool home = number == 1 || number == 7;
  const bool end = number == 4 || number == 8;
  if (modifier == kCtrl) return end ? KeyAction::DeleteToEnd : KeyAction::Bell;
  if (modifier != kNoModifier) return KeyAction::Bell;
  if (home) return KeyAction::Home;
  if (end) return KeyAction::End;
  switch (number) {
    case 2:
      return KeyAction::ToggleInsert;
    case 3:
      return KeyAction::Delete;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 23:
    case 24:
      return KeyAction::Nothing;  // F1..F12
    default:
      return KeyAction::Bell;  // PgUp, PgDn and whatever else
  }
}

// Keys that end in a letter: cursor keys, Home/End, F1..F4.
KeyAction letterKey(unsigned char finalByte, int modifier) {
  if (modifier == kCtrl) {
    switch (finalByte) {
      case 'C':
        return KeyAction::WordRight;
      case 'D':
        return KeyAction::WordLeft;
      case 'F':
        return KeyAction::DeleteToEnd;
      default:
        return KeyAction::Bell;  // Ctrl+Home, Ctrl+Up, ...
    }
  }
  if (modifier != kNoModifier) return KeyAction::Bell;
  switch (finalByte) {
    case 'C':
      return KeyAction::Right;
    case 'D':
      return KeyAction::Left;
    case 'H':
      return KeyAction::Home;
    case 'F':
      return KeyAction::End;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return KeyAction::Nothing;  // F1..F4
    default:
      return KeyAction::Bell;  // Up, Down, keypad 5, Shift+Tab, ...
  }
}

// SS3 keys that only some terminals send: the keypad in application mode and the rxvt Ctrl
// arrows. Without them a keypad left in application mode would ring on every digit.
bool ss3Extra(unsigned char finalByte, Key& out) {
  switch (finalByte) {
    case 'M':
      out = key(KeyAction::Enter);
      return true;
    case 'X':
      out = Key{KeyAction::Character, '='};
      return true;
    case 'c':
      out = key(KeyAction::WordRight);
      return true;
    case 'd':
      out = key(KeyAction::WordLeft);
      return true;
    default:
      break;
  }
  if (finalByte >= 'j' && finalByte <= 'y') {
    static constexpr char kKeypad[] = "*+,-./0123456789";
    out = Key{KeyAction::Character, static_cast<unsigned char>(kKeypad[finalByte - 'j'])};
    return true;
  }
  return false;
}

// A control code that the code table leaves to be entered as a character.
bool isFreeControlCode(unsigned char code) {
  const bool control = (code != kNul && code < 32) || code == 127;
  return control && codeKey(code).action == KeyAction::Character;
}

bool isFinalByte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7e;
}

}  // namespace

void RedirectedKeyDecoder::feed(std::span<const unsigned char> bytes, std::vector<Key>& out) {
  for (unsigned char byte : bytes) {
    if (byte == kLf) {
      out.push_back(key(afterCr_ ? KeyAction::LineFeed : KeyAction::Enter));
    } else if (byte == kNul) {
      out.push_back(Key{KeyAction::Character, kNulAsCharacter});
    } else {
      out.push_back(codeKey(byte));
    }
    afterCr_ = byte == kCr;
  }
}

// The erase character is Backspace only as a control character that means nothing else
// (Ctrl+C, Enter, ...): a printable one, such as '#', must still be typed. 8 is Backspace
// anyway, so it stands in for "none".
KeyboardKeyDecoder::KeyboardKeyDecoder(unsigned char erase, bool lineFeedIsEnter)
    : erase_(isFreeControlCode(erase) ? erase : kBackspace), lineFeedIsEnter_(lineFeedIsEnter) {}

void KeyboardKeyDecoder::feed(std::span<const unsigned char> bytes, std::vector<Key>& out,
                              bool cooked) {
  cooked_ = cooked;
  for (unsigned char byte : bytes) {
    switch (state_) {
      case State::Ground:
        ground(byte, out);
        break;
      case State::Escape:
        escape(byte, out);
        break;
      case State::Csi:
      case State::Ss3:
        parameter(byte, out);
        break;
      case State::LinuxFKey:
        linuxFKey(byte, out);
        break;
    }
  }
}

void KeyboardKeyDecoder::flush(std::vector<Key>& out) {
  if (state_ == State::Escape) {
    out.push_back(key(KeyAction::Erase));
  } else if (state_ != State::Ground) {
    out.push_back(key(KeyAction::Bell));
  }
  state_ = State::Ground;
}

void KeyboardKeyDecoder::ground(unsigned char byte, std::vector<Key>& out) {
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte == erase_) {
    out.push_back(key(KeyAction::Backspace));
  } else if (byte == kLf || byte == kNul) {
    // Ctrl+J is ignored at the keyboard, unless the LF is how the terminal sent Enter;
    // Ctrl+Space (0) is a key without a character.
    const bool enter = cooked_ || lineFeedIsEnter_;
    out.push_back(key(byte != kLf ? KeyAction::Bell
                      : enter     ? KeyAction::Enter
                                  : KeyAction::LineFeed));
  } else {
    out.push_back(codeKey(byte));
  }
}

void KeyboardKeyDecoder::escape(unsigned char byte, std::vector<Key>& out) {
  switch (byte) {
    case '[':
      startSequence(State::Csi);
      return;
    case 'O':
      startSequence(State::Ss3);
      return;
    case kEsc:
      // Esc pressed twice in quick succession, not Alt+Esc: erasing twice is what the operator
      // sees happen, and the second Esc may still begin a sequence.
      out.push_back(key(KeyAction::Erase));
      return;
    case kCtrlC:
      // Ctrl+C must never be swallowed as "Alt+Ctrl+C".
      out.push_back(key(KeyAction::Erase));
      state_ = State::Ground;
      ground(byte, out);
      return;
    default:
      out.push_back(key(KeyAction::Bell));  // Alt with a key
      state_ = State::Ground;
      return;
  }
}

void KeyboardKeyDecoder::startSequence(State state) {
  state_ = state;
  std::fill(std::begin(params_), std::end(params_), 0);
  paramCount_ = 0;
  unknown_ = false;
}

void KeyboardKeyDecoder::parameter(unsigned char byte, std::vector<Key>& out) {
  if (collectParameter(byte)) return;
  if (byte == '[' && state_ == State::Csi && paramCount_ == 0 && !unknown_) {
    state_ = State::LinuxFKey;
    return;
  }
  if (!isFinalByte(byte)) {
    // A control code or a high byte cannot be part of a sequence: the sequence is broken, and
    // the byte counts on its own (so Ctrl+C and a new Esc are never lost).
    out.push_back(key(KeyAction::Bell));
    state_ = State::Ground;
    ground(byte, out);
    return;
  }
  const bool ss3 = state_ == State::Ss3;
  state_ = State::Ground;
  if (unknown_) {
    out.push_back(key(KeyAction::Bell));
  } else if (byte == '~' || byte == '^') {
    out.push_back(key(tildeSequence(byte)));
  } else {
    out.push_back(letterSequence(byte, ss3));
  }
}

// Digits and ";" of the parameters, and the bytes that make a sequence one we do not know.
bool KeyboardKeyDecoder::collectParameter(unsigned char byte) {
  if (byte >= '0' && byte <= '9') {
    if (paramCount_ == 0) paramCount_ = 1;
    if (paramCount_ <= kMaxParams) {
      int& value = params_[paramCount_ - 1];
      value = std::min(value * 10 + (byte - '0'), 9999);
    }
    return true;
  }
  if (byte == ';') {
    if (paramCount_ == 0) paramCount_ = 1;
    ++paramCount_;
    if (paramCount_ > kMaxParams) {
      unknown_ = true;
      paramCount_ = kMaxParams + 1;  // stays bounded however long the sequence gets
    }
    return true;
  }
  if (byte >= 0x20 && byte <= 0x3f) {
    unknown_ = true;  // private parameters, sub-parameters, intermediates
    return true;
  }
  return false;
}

KeyAction KeyboardKeyDecoder::tildeSequence(unsigned char finalByte) const {
  if (paramCount_ == 0) return KeyAction::Bell;
  // rxvt sends Ctrl with these keys as "^" in place of "~".
  const int second = paramCount_ >= 2 ? params_[1] : 0;
  const int modifier =
      finalByte == '^' ? (paramCount_ >= 2 ? 0 : kCtrl) : std::max(second, kNoModifier);
  return tildeKey(params_[0], modifier);
}

// Letter keys carry the modifier as "1;m"; old terminals send SS3 keys as "SS3 m X".
Key KeyboardKeyDecoder::letterSequence(unsigned char finalByte, bool ss3) const {
  const int first = params_[0];
  int modifier = kNoModifier;
  if (paramCount_ == 2) {
    if (first > 1) return key(KeyAction::Bell);
    modifier = std::max(params_[1], kNoModifier);
  } else if (paramCount_ == 1) {
    if (!ss3 && first > 1) return key(KeyAction::Bell);
    modifier = std::max(first, kNoModifier);
  }
  Key extra{KeyAction::Bell};
  if (ss3 && modifier == kNoModifier && ss3Extra(finalByte, extra)) return extra;
  return key(letterKey(finalByte, modifier));
}

void KeyboardKeyDecoder::linuxFKey(unsigned char byte, std::vector<Key>& out) {
  state_ = State::Ground;
  if (byte >= 'A' && byte <= 'E') {
    out.push_back(key(KeyAction::Nothing));  // Linux console F1..F5
  } else if (isFinalByte(byte)) {
    out.push_back(key(KeyAction::Bell));
  } else {
    out.push_back(key(KeyAction::Bell));
    ground(byte, out);
  }
}

}  // namespace tonerom
