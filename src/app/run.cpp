#include "app/run.h"

#include <cerrno>
#include <new>
#include <optional>

#include "app/reason.h"
#include "app/startup.h"
#include "conversion/conversion.h"

namespace tonerom {

Status Run::open() {
  if (Status opened = input.open(Site::OpenInput); !opened.ok()) return opened;
  auto isInput = [this](const std::optional<os::FileStatus>& file) {
    return file && input.status().kind == os::FileStatus::Kind::Regular &&
           file->sameFileAs(input.status());
  };
  // Compared before the lock, so that not even its report can be written into the input.
  if (isInput(session.standardErrorFile)) {
    return Status::refused({"standard error is this file", false});
  }
  if (isInput(session.standardOutputFile)) return Status::refused({"standard output is this file"});
  // Created as the run always did, which stored files and scripts may rely on; a mistyped
  // directory would otherwise give sixteen listings of zeros without a word.
  if (input.created()) tellInputCreated(session.env);
  // One run per directory: a second one would interleave its listings with ours. On the
  // directory, so that a new input put in by a rename cannot let a second run in, and a run
  // elsewhere on the same input is not kept out.
  auto locked = session.env.lockDirectory(".");
  if (locked.ok()) {
    directoryLock = std::move(locked.value);
  } else if (locked.error == EWOULDBLOCK) {
    // A sharing violation's number; EWOULDBLOCK's own text would not say what holds it.
    return Failure{RuntimeError::PermissionDenied,
                   Site::LockDirectory,
                   {},
                   0,
                   "another run of tonerom works in this directory"};
  }
  images.keepApart(keptFiles());
  return {};
}

KeptFiles Run::keptFiles() const {
  return {input.status(), session.standardOutputFile, session.standardErrorFile};
}

Status Run::work() {
  const StatusOr<float> low = askNumber(console, kLowPrompt, Site::AskLow);
  if (!low.ok()) return low.status();
  const StatusOr<float> high = askNumber(console, kHighPrompt, Site::AskHigh);
  if (!high.ok()) return high.status();
  // The editing's own terminal is closed before a listing can take its descriptor.
  console.screen.close();
  return runConversion(session.env, input, listing, images, keptFiles(), low.value(), high.value());
}

ClosesAtEnding Run::openFiles() {
  ClosesAtEnding files;
  if (listing.isOpen()) {
    files.closes[files.count++] = [this] { return listing.close(Site::CloseListingAtEnding); };
  }
  if (input.isOpen()) {
    files.closes[files.count++] = [this] { return input.close(Site::CloseInputAtEnding); };
  }
  return files;
}

int performRun(Session& session, ImageKinds images) {
  if (const StartUpOutcome started = startUp(session); !started.done()) {
    return startUpReport(session, started);
  }
  std::optional<Run> run;
  Status how;
  // Memory that runs out anywhere in the run's work ends it as a failing allocation does.
  try {
    run.emplace(session, images);
    how = run->open();
    if (how.ok()) how = run->work();
  } catch (const std::bad_alloc&) {
    how = Failure{RuntimeError::OutOfMemory, Site::RunOutOfMemory, {}, ENOMEM};
  }
  // Images never mix two runs: none is left of the block that failed or any later one. A
  // refused run touches none.
  if ((how.isFailure() || how.isBreak()) && run && run->images.wanted()) {
    run->images.removeUnwritten();
  }
  const ClosesAtEnding files = run ? run->openFiles() : ClosesAtEnding{};
  return endRunAfter(session, how, files.files());
}

}  // namespace tonerom
