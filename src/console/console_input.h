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

class ConsoleInput {
 public:
  // `erase` is the keyboard's erase character (VERASE), for a keyboard input.
  ConsoleInput(os::Env& env, bool fromKeyboard, unsigned char erase = 127);

  // The next keys that arrived together; blocks until there are some. Empty when the input
  // has ended or failed: failure() then says why.
  const std::vector<Key>& nextKeys();
  RuntimeError failure() const { return failure_; }
  // The first `count` keys of the last batch were used; the rest are kept for the next call.
  void consume(std::size_t count);

  bool fromKeyboard() const { return fromKeyboard_; }

 private:
  // False when the input has ended or failed.
  bool readKeys();
  std::size_t readBytes(int timeoutMs);

  os::Env& env_;
  bool fromKeyboard_;
  KeyboardKeyDecoder keyboard_;
  RedirectedKeyDecoder redirected_;
  std::vector<Key> keys_;
  std::vector<unsigned char> bytes_;
  bool atEnd_ = false;
  RuntimeError failure_ = RuntimeError::InputPastEndOfFile;
};

}  // namespace tonerom
