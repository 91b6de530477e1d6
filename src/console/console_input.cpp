/*
 * Reads standard input, decodes it into keys and hands them out in batches. nextKeys() repeats
 * readKeys() until a key is waiting or a read brings nothing; readKeys() fills bytes_ through
 * readBytes() and feeds it to the keyboard or the redirected decoder, which append to keys_. Keys
 * stay there until consume() drops them, so leftovers are returned without another read.
 */
#include "console/console_input.h"

#include <algorithm>
#include <span>

#include "runtime/errors.h"
#include "runtime/status.h"

namespace tonerom {
namespace {

constexpr std::size_t kReadSize = 4096;
// Far more than an answer can hold; bounds what a huge redirected input costs.
constexpr std::size_t kMostKeysAtOnce = 64 * 1024;

}  // namespace

ConsoleInput::ConsoleInput(os::Env& env, bool fromKeyboard, unsigned char erase,
                           KeyboardOptions options)
    : env_(env),
      fromKeyboard_(fromKeyboard),
      waitMask_(options.waitMask),
      keyboard_(erase, options.lineFeedIsEnter) {}

std::size_t ConsoleInput::readBytes(int timeoutMs) {
  bytes_.clear();
  if (atEnd_) return 0;
  // A timeout leaves atEnd_ unset: this 0 means only that nothing has come yet.
  if (timeoutMs >= 0 && !env_.waitReadable(os::kStandardInput, timeoutMs)) return 0;
  if (timeoutMs < 0 && waitMask_ != nullptr &&
      env_.waitForInput(os::kStandardInput, -1, waitMask_) == os::Wait::Woken) {
    woken_ = true;
    return 0;
  }
  bytes_.resize(kReadSize);
  auto got = env_.standard(os::kStandardInput).read(bytes_);
  if (!got.ok()) {
    failure_ = runtimeErrorFor(
        describeFailure(env_, FileOperation::Read, got.error, &env_.standard(os::kStandardInput)));
    error_ = got.error;
    // Counting a failed read as zero bytes sets atEnd_ below, so no later call reads again.
    got.value = 0;
  }
  bytes_.resize(got.value);
  if (got.value == 0) {
    atEnd_ = true;
    failed_ = !got.ok();
  }
  return got.value;
}

// Bytes that were typed ahead under the terminal's line editing come first.
void ConsoleInput::feedKeyboard() {
  // One read may span both kinds: with cookedLeft_ at 3 and 5 bytes read, 3 go in as cooked and 2
  // as raw.
  const std::size_t cooked = std::min(cookedLeft_, bytes_.size());
  cookedLeft_ -= cooked;
  const std::span<const unsigned char> all(bytes_);
  if (cooked > 0) keyboard_.feed(all.first(cooked), keys_, true);
  keyboard_.feed(all.subspan(cooked), keys_);
}

bool ConsoleInput::readKeys() {
  if (readBytes(-1) == 0) return false;
  if (fromKeyboard_) {
    feedKeyboard();
    while (keyboard_.pending()) {
      // Silence for kEscapeWaitMs settles an unfinished sequence, which is how a lone Esc becomes
      // a key.
      if (readBytes(kEscapeWaitMs) == 0) {
        keyboard_.flush(keys_);
        break;
      }
      feedKeyboard();
    }
    return true;
  }
  redirected_.feed(bytes_, keys_);
  // What a file or pipe already holds arrived together, however the reads cut it.
  while (!keys_.empty() && keys_.back().action == KeyAction::Character &&
         keys_.size() < kMostKeysAtOnce && readBytes(0) > 0) {
    redirected_.feed(bytes_, keys_);
  }
  return true;
}

KeyBatch ConsoleInput::nextKeys() {
  woken_ = false;
  while (keys_.empty() && readKeys()) {
  }
  // Keys decoded before the end or a failure go out first; a later call reports it once they are
  // consumed.
  if (!keys_.empty()) return {KeyBatch::End::Keys, keys_};
  if (woken_) return {KeyBatch::End::Woken, {}};
  return {failed_ ? KeyBatch::End::Failed : KeyBatch::End::InputEnded, {}, failure_, error_};
}

void ConsoleInput::consume(std::size_t count) {
  // `count` must not exceed the keys held.
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace tonerom
