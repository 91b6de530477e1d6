// Where the answers come from: the keyboard in raw mode, or the bytes of a redirected standard
// input. Keys that arrived together come out together, and keys left over after an answer stay
// for the next one.
#pragma once

#include <cstddef>
#include <vector>

#include "console/keys.h"
#include "runtime/errors.h"
#include "runtime/os.h"

namespace tonerom {

struct KeyboardOptions {
  bool wokenBySignals = false;   // a held signal ends the wait for keys (interrupted())
  bool lineFeedIsEnter = false;  // a terminal that sends each line with LF
};

class ConsoleInput {
 public:
  // `erase` is the keyboard's erase character (VERASE), for a keyboard input.
  ConsoleInput(os::Env& env, bool fromKeyboard, unsigned char erase = 127,
               KeyboardOptions options = {});

  // The next keys that arrived together; blocks until there are some. Empty when the input
  // has ended or failed (failure() then says why), or when a signal woke the wait
  // (interrupted()).
  const std::vector<Key>& nextKeys();
  RuntimeError failure() const { return failure_; }
  bool interrupted() const { return interrupted_; }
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
  bool wokenBySignals_;
  bool interrupted_ = false;
  std::size_t cookedLeft_ = 0;
  KeyboardKeyDecoder keyboard_;
  RedirectedKeyDecoder redirected_;
  std::vector<Key> keys_;
  std::vector<unsigned char> bytes_;
  bool atEnd_ = false;
  RuntimeError failure_ = RuntimeError::InputPastEndOfFile;
};

}  // namespace tonerom
