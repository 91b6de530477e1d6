// Turns input bytes into editing keys for the answer line editor. No terminal access here: the
// caller reads the bytes, hands them over as they arrive and times out a lone Esc itself.
#pragma once

#include <span>
#include <vector>

namespace tonerom {

// The rest of an escape sequence follows its Esc within this; a lone Esc is the Esc key.
inline constexpr int kEscapeWaitMs = 50;

enum class KeyAction {
  Character,  // enter `ch`
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,      // Ctrl+Left
  WordRight,     // Ctrl+Right
  DeleteToEnd,   // Ctrl+End
  Erase,         // Esc
  ToggleInsert,  // Ins
  Tab,
  LineFeed,  // ignored, but switches insert mode off
  Break,     // Ctrl+C / Ctrl+Break
  Bell,      // rings and changes nothing: Up, Down, PgUp, Ctrl+Home, Alt+key, unknown sequences ...
  Nothing,   // F1..F12, Ctrl+T: no effect at all
};

struct Key {
  KeyAction action = KeyAction::Nothing;
  unsigned char ch = 0;  // only for Character

  friend bool operator==(const Key&, const Key&) = default;
};

// A redirected standard input (file or pipe): every byte is the key with that code. A LF that
// does not directly follow a CR ends the answer like Enter, so Unix text files work; the LF of a
// CR LF pair is ignored. That "just saw a CR" state lives across calls and across answers.
class RedirectedKeyDecoder {
 public:
  void feed(std::span<const unsigned char> bytes, std::vector<Key>& out);

 private:
  bool afterCr_ = false;
};

// The keyboard of an xterm-compatible terminal or the Linux console, in raw mode (CR for Enter).
// `erase` is the terminal's erase character (VERASE); it and 8 are both Backspace. 0 means the
// terminal has none. Escape sequences may be split across feeds; a sequence that is still
// incomplete is held until more bytes come or the caller gives up waiting and calls flush().
class KeyboardKeyDecoder {
 public:
  // `lineFeedIsEnter`: a terminal that sends every line with LF, such as an editor's buffer.
  explicit KeyboardKeyDecoder(unsigned char erase = 127, bool lineFeedIsEnter = false);

  // `cooked`: the bytes went through the terminal's own line editing, which turned Enter
  // into LF.
  void feed(std::span<const unsigned char> bytes, std::vector<Key>& out, bool cooked = false);
  // An Esc or an incomplete escape sequence is held.
  bool pending() const { return state_ != State::Ground; }
  // No more bytes came in time: a held lone Esc is the Esc key, anything longer one Bell.
  void flush(std::vector<Key>& out);

 private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFKey };

  void ground(unsigned char byte, std::vector<Key>& out);
  void escape(unsigned char byte, std::vector<Key>& out);
  void parameter(unsigned char byte, std::vector<Key>& out);
  bool collectParameter(unsigned char byte);
  KeyAction tildeSequence(unsigned char finalByte) const;
  Key letterSequence(unsigned char finalByte, bool ss3) const;
  void linuxFKey(unsigned char byte, std::vector<Key>& out);
  void startSequence(State state);

  static constexpr int kMaxParams = 2;

  unsigned char erase_;
  bool lineFeedIsEnter_;
  bool cooked_ = false;
  State state_ = State::Ground;
  int params_[kMaxParams] = {};
  int paramCount_ = 0;
  bool unknown_ = false;  // the sequence is well formed so far, but no key we know
};

}  // namespace tonerom
