#include "console/key_prompt.h"

#include <array>

#include "console/keys.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

constexpr int kPauseMs = 500;

// One key: its first bytes, and whatever follows them at once (the rest of an escape sequence,
// the other bytes of a multi-byte character), so that nothing of it is left for the shell. Any
// key will do, so its bytes are read and dropped, never told apart. A terminal that has gone
// away ends the wait too.
void readOneKey(Session& session) {
  std::array<unsigned char, 64> bytes{};
  auto readSome = [&] {
    auto got = session.env.standard(os::kStandardInput).read(bytes);
    return got.ok() && got.value > 0;
  };
  // Continued after a stop, the keyboard is raw again once the run is in the foreground.
  while (session.env.waitForInput(os::kStandardInput, -1, session.signals.waitMask()) ==
         os::Wait::Woken) {
    if (takeSignalEvents().continued) (void)session.terminal.retakeRawMode();
  }
  if (!readSome()) return;
  while (session.env.waitReadable(os::kStandardInput, kEscapeWaitMs) && readSome()) {
  }
}

}  // namespace

void waitForKeyPrompt(Session& session) {
  writeReportText(session.env, kLineEnd);
  writeReportText(session.env, kKeyPrompt);
  {
    const Terminal::RawMode raw = session.terminal.rawMode();
    session.env.sleepMilliseconds(kPauseMs);
    session.env.discardTerminalInput(os::kStandardInput);
    readOneKey(session);
  }
  writeReportText(session.env, kLineEnd);
}

}  // namespace tonerom
