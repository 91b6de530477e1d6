// tonerom: turns the bytes of "working.wav" into sixteen assembler data listings.
#include "console/prompt.h"
#include "conversion/run.h"
#include "runtime/ending.h"
#include "runtime/os.h"
#include "runtime/startup.h"
#include "runtime/status.h"

namespace {

// The run's own work, up to its first failure or break.
tonerom::Status work(tonerom::Run& run) {
  if (tonerom::Status opened = run.input.open(); !opened.ok()) return opened;
  const auto low = tonerom::askNumber(run.console, tonerom::kLowPrompt);
  if (!low.ok()) return low.status();
  const auto high = tonerom::askNumber(run.console, tonerom::kHighPrompt);
  if (!high.ok()) return high.status();
  return tonerom::runConversion(run, low.value(), high.value());
}

}  // namespace

int main() {
  tonerom::Session session(tonerom::os::systemEnv());
  if (!tonerom::startUp(session)) return tonerom::startUpReport(session);
  tonerom::Run run(session);
  const tonerom::Status how = work(run);
  return tonerom::endRunAfter(session, how, run.openFiles());
}
