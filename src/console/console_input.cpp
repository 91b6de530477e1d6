#include "console/console_input.h"

#include "runtime/ending.h"
#include "runtime/errors.h"
#include "runtime/os.h"
#include "runtime/startup.h"

namespace tonerom {
namespace {

constexpr std::size_t kReadSize = 4096;
// The rest of an escape sequence follows its Esc within this; a lone Esc is the Esc key.
constexpr int kEscapeWaitMs = 50;
// Far more than an answer can hold; bounds what a huge redirected input costs.
constexpr std::size_t kMostKeysAtOnce = 64 * 1024;

unsigned char eraseCharacter() {
  const termios* settings = startUpTerminalSettings();
  return settings ? settings->c_cc[VERASE] : 127;
}

}  // namespace

ConsoleInput::ConsoleInput(bool fromKeyboard)
    : fromKeyboard_(fromKeyboard), keyboard_(fromKeyboard ? eraseCharacter() : 127) {}

void ConsoleInput::beginAnswer() {
  if (fromKeyboard_) enterRawKeyboardMode();
}

void ConsoleInput::endAnswer() {
  if (fromKeyboard_) leaveRawKeyboardMode();
}

std::size_t ConsoleInput::readBytes(int timeoutMs) {
  bytes_.clear();
  if (atEnd_) return 0;
  if (timeoutMs >= 0 && !os::waitReadable(os::kStandardInput, timeoutMs)) return 0;
  bytes_.resize(kReadSize);
  auto got = os::read(os::kStandardInput, bytes_);
  if (!got.ok()) {
    const Device device =
        os::isCharacterDevice(os::kStandardInput) ? Device::Character : Device::Disk;
    failure_ = runtimeErrorFor({FileOperation::Read, got.error, device});
    got.value = 0;
  }
  bytes_.resize(got.value);
  if (got.value == 0) atEnd_ = true;
  return got.value;
}

bool ConsoleInput::readKeys() {
  if (readBytes(-1) == 0) return false;
  if (fromKeyboard_) {
    keyboard_.feed(bytes_, keys_);
    while (keyboard_.pending()) {
      if (readBytes(kEscapeWaitMs) == 0) {
        keyboard_.flush(keys_);
        break;
      }
      keyboard_.feed(bytes_, keys_);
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

const std::vector<Key>& ConsoleInput::nextKeys() {
  while (keys_.empty() && readKeys()) {
  }
  return keys_;
}

void ConsoleInput::consume(std::size_t count) {
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace tonerom
