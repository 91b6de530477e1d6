// Where the answers come from: the keyboard in raw mode, or the bytes of a redirected standard
// input. Keys that arrived together come out together, and keys left over after an answer stay
// for the next one.
#pragma once

#include <signal.h>

#include <cstddef>
#include <span>
#include <vector>

#include "console/keys.h"
#include "runtime/errors.h"
#include "runtime/os.h"

namespace tonerom {

struct KeyboardOptions {
  // The signal mask under which a held signal ends the wait for keys (KeyBatch::End::Woken);
  // null: the wait is not ended by signals.
  const sigset_t* waitMask = nullptr;
  bool lineFeedIsEnter = false;  // a terminal that sends each line with LF
};

// What one wait for keys brought: the keys that arrived together, or why there are none.
struct KeyBatch {
  enum class End { Keys, Woken, InputEnded, Failed };
  End end = End::Keys;
  std::span<const Key> keys;  // not empty for Keys, empty otherwise
  // Why the input stops: InputPastEndOfFile when it ended, the read's number when it failed.
  RuntimeError failure = RuntimeError::InputPastEndOfFile;
  int error = 0;  // the failed read's errno
};

class ConsoleInput {
 public:
  // `erase` is the keyboard's erase character (VERASE), for a keyboard input.
  ConsoleInput(os::Env& env, bool fromKeyboard, unsigned char erase = 127,
               KeyboardOptions options = {});

  // The next keys that arrived together; blocks until there are some, the input ends or
  // fails, or a signal wakes the wait. The keys stay valid until the next call or consume().
  KeyBatch nextKeys();
  // The next `count` bytes from the keyboard went through the terminal's own line editing.
  void typedAheadCooked(std::size_t count) { cookedLeft_ += count; }
  // The first `count` keys of the last batch were used; the rest are kept for the next call.
  void consume(std::size_t count);

  bool fromKeyboard() const { return fromKeyboard_; }

 private:
  // False when the input has ended or failed.
  bool readKeys();
  std::size_t readBytes(int timeoutMs);

  void feedKeyboard();

  os::Env& env_;
  bool fromKeyboard_;
  const sigset_t* waitMask_;
  bool woken_ = false;
  std::size_t cookedLeft_ = 0;
  KeyboardKeyDecoder keyboard_;
  RedirectedKeyDecoder redirected_;
  std::vector<Key> keys_;
  std::vector<unsigned char> bytes_;
  bool atEnd_ = false;
  bool failed_ = false;  // the end came by a failing read
  RuntimeError failure_ = RuntimeError::InputPastEndOfFile;
  int error_ = 0;
};

}  // namespace tonerom
