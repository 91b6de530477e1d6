#include "runtime/key_prompt.h"

#include "runtime/errors.h"
#include "runtime/os.h"
#include "runtime/standard_output.h"
#include "runtime/startup.h"

namespace tonerom {
namespace {

constexpr int kPauseMs = 500;
// The rest of an escape sequence arrives well within this; it belongs to the same key.
constexpr int kSequenceGapMs = 50;

bool readByte() {
  unsigned char byte = 0;
  auto got = os::read(os::kStandardInput, {&byte, 1});
  return got.ok() && got.value == 1;
}

// One key: its first byte, and whatever follows it at once (an escape sequence, a multi-byte
// character). A terminal that has gone away ends the wait too.
void readOneKey() {
  if (!readByte()) return;
  while (os::waitReadable(os::kStandardInput, kSequenceGapMs) && readByte()) {
  }
}

}  // namespace

void waitForKeyPrompt() {
  writeReportText(kLineEnd);
  writeReportText(kKeyPrompt);
  enterRawKeyboardMode();
  os::sleepMilliseconds(kPauseMs);
  os::discardTerminalInput(os::kStandardInput);
  readOneKey();
  writeReportText(kLineEnd);
}

}  // namespace tonerom
