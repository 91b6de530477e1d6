#include "app/run.h"

#include "app/reason.h"
#include "app/startup.h"
#include "conversion/conversion.h"

namespace tonerom {

Status Run::work() {
  if (Status opened = input.open(Site::OpenInput); !opened.ok()) return opened;
  // Created as the run always did, which stored files and scripts may rely on; a mistyped
  // directory would otherwise give sixteen listings of zeros without a word.
  if (input.created()) tellInputCreated(session.env);
  const StatusOr<float> low = askNumber(console, kLowPrompt, Site::AskLow);
  if (!low.ok()) return low.status();
  const StatusOr<float> high = askNumber(console, kHighPrompt, Site::AskHigh);
  if (!high.ok()) return high.status();
  return runConversion(session.env, input, listing, low.value(), high.value());
}

std::vector<CloseAtEnding> Run::openFiles() {
  std::vector<CloseAtEnding> files;
  if (listing.isOpen()) {
    files.emplace_back([this] { return listing.close(Site::CloseListingAtEnding); });
  }
  if (input.isOpen()) files.emplace_back([this] { return input.close(Site::CloseInputAtEnding); });
  return files;
}

int performRun(Session& session) {
  if (const StartUpOutcome started = startUp(session); !started.done()) {
    return startUpReport(session, started);
  }
  Run run(session);
  const Status how = run.work();
  return endRunAfter(session, how, run.openFiles());
}

}  // namespace tonerom
