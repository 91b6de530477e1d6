#include "app/run.h"

#include "app/startup.h"
#include "conversion/conversion.h"

namespace tonerom {

Status Run::work() {
  if (Status opened = input.open(Site::OpenInput); !opened.ok()) return opened;
  const StatusOr<float> low = askNumber(console, kLowPrompt, Site::AskLow);
  if (!low.ok()) return low.status();
  const StatusOr<float> high = askNumber(console, kHighPrompt, Site::AskHigh);
  if (!high.ok()) return high.status();
  return runConversion(session.env, input, listing, images, low.value(), high.value());
}

std::vector<CloseAtEnding> Run::openFiles() {
  std::vector<CloseAtEnding> files;
  if (listing.isOpen()) {
    files.emplace_back([this] { return listing.close(Site::CloseListingAtEnding); });
  }
  if (input.isOpen()) files.emplace_back([this] { return input.close(Site::CloseInputAtEnding); });
  return files;
}

int performRun(Session& session, ImageKinds images) {
  if (startUp(session) != StartUp::Done) return startUpReport(session);
  Run run(session, images);
  const Status how = run.work();
  // Images never mix two runs: none is left of the block that failed or any later one.
  if (!how.ok() && run.images.wanted()) run.images.removeUnwritten();
  return endRunAfter(session, how, run.openFiles());
}

}  // namespace tonerom
