#include "app/run.h"

#include <cerrno>
#include <new>
#include <optional>

#include "app/burn_note.h"
#include "app/reason.h"
#include "app/startup.h"
#include "app/window_note.h"
#include "console/given_answer.h"
#include "conversion/conversion.h"
#include "conversion/preview_wave.h"
#include "info/wave_header.h"
#include "runtime/blocks.h"
#include "runtime/directory_names.h"
#include "runtime/standard_output.h"

namespace tonerom {

Status Run::open() {
  // Looked at before anything is locked or created, so that a run refused here changes nothing
  // and not even the report of the lock can go into the input.
  if (Status opened = input.openExisting(Site::OpenInput); !opened.ok()) return opened;
  if (!input.missing()) {
    if (Status refused = refusalAsInput(); !refused.ok()) return refused;
  }
  // One run per directory: a second one would interleave its listings with ours. On the
  // directory, so that a new input put in by a rename cannot let a second run in, and a run
  // elsewhere on the same input is not kept out. Taken before the input is created: a refused
  // run creates nothing.
  // Held already when the run follows the preparation of its input in one command. Never a
  // run without it: a directory that cannot be locked (one that may not be read, a file system
  // without locks) refuses the run here, before anything is created.
  if (!directoryLock.isOpen()) {
    auto locked = session.env.lockDirectory(".");
    if (!locked.ok()) {
      Failure refused = fileFailure(session.env, FileOperation::OpenInput, ".", locked.error,
                                    nullptr, Site::LockDirectory);
      if (locked.error == EWOULDBLOCK) {
        // A sharing violation's number; EWOULDBLOCK's own text would not say what holds it.
        refused.number = RuntimeError::PermissionDenied;
        refused.file.clear();
        refused.error = 0;
        refused.reason = kLockHeld;
      } else {
        refused.need = kLockNeed;
      }
      return refused;
    }
    directoryLock = std::move(locked.value);
  }
  if (input.missing()) {
    if (Status created = input.createMissing(); !created.ok()) return created;
    // Again on what was opened: a file may have appeared under the name meanwhile.
    if (Status refused = refusalAsInput(); !refused.ok()) return refused;
  }
  // Created as the run always did, which stored files and scripts may rely on; a mistyped
  // directory would otherwise give sixteen listings of zeros without a word.
  if (input.created()) tellInputCreated(session.env);
  return {};
}

Status Run::refusalAsInput() const {
  auto isInput = [this](const std::optional<os::FileStatus>& file) {
    return file && input.status().kind == os::FileStatus::Kind::Regular &&
           file->sameFileAs(input.status());
  };
  if (isInput(session.standardErrorFile)) {
    return Status::refused({"standard error is this file", false});
  }
  if (isInput(session.standardOutputFile)) return Status::refused({"standard output is this file"});
  return {};
}

KeptFiles Run::keptFiles() const {
  return {input.status(), session.standardOutputFile, session.standardErrorFile};
}

void Run::lookAtFirstBytes(std::span<const unsigned char> head, float low, float high) {
  tellInputKind(session.env, head);
  const auto fileSize = static_cast<std::uint64_t>(std::max<std::int64_t>(input.status().size, 0));
  for (const std::string& line : notSoundLines(head, fileSize, low, high, settings.set.bytes())) {
    writeErrorLine(session.env, {line});
  }
}

std::uint32_t inputRate(std::span<const std::uint8_t> input) {
  SpanByteSource source(input);
  const WaveInfo wave = readWaveHeader(source);
  return wave.isWave && wave.hasFormat && wave.sampleRate != 0 ? wave.sampleRate
                                                               : kPreviewDefaultRate;
}

namespace {

StatusOr<NumberAnswer> answer(Console& console, std::string_view prompt,
                              const std::optional<RunSettings::Answer>& given, Site caller) {
  if (!given) return askNumber(console, prompt, caller);
  if (Status shown = showGivenAnswer(console.session.env, prompt, given->text, caller);
      !shown.ok()) {
    return shown;
  }
  return NumberAnswer{given->value, given->text};
}

// Standard input that ended before the one answer the command line left out: the line names
// the option that would have given it, not the input the user never meant to use.
Status namingTheMissingAnswer(const Status& stopped, std::string_view reason) {
  if (!stopped.isFailure()) return stopped;
  Failure failure = stopped.failure();
  if (failure.number != RuntimeError::InputPastEndOfFile || failure.file != kStandardInputName) {
    return stopped;
  }
  failure.file.clear();
  failure.reason = reason;
  return failure;
}

}  // namespace

Status Run::work() {
  const StatusOr<NumberAnswer> low = answer(console, kLowPrompt, settings.low, Site::AskLow);
  if (!low.ok()) {
    if (!settings.high) return low.status();
    return namingTheMissingAnswer(
        low.status(), "standard input ended before 'low = ' was answered; --low N gives it");
  }
  const StatusOr<NumberAnswer> high = answer(console, kHighPrompt, settings.high, Site::AskHigh);
  if (!high.ok()) {
    if (!settings.low) return high.status();
    return namingTheMissingAnswer(
        high.status(), "standard input ended before 'high = ' was answered; --high M gives it");
  }
  if (const std::string line =
          keepsNothingLine({low.value().value, low.value().text},
                           {high.value().value, high.value().text}, settings.set.bytes());
      !line.empty()) {
    writeErrorLine(session.env, {line});
  }
  // The editing's own terminal is closed before a listing can take its descriptor.
  console.screen.close();
  const float lowValue = low.value().value;
  const float highValue = high.value().value;
  // The conversion's first read gives the first bytes, at no cost of a read of their own.
  input.whenFirstBytesRead([this, lowValue, highValue](std::span<const unsigned char> head) {
    lookAtFirstBytes(head, lowValue, highValue);
  });
  if (Status converted = runConversion(session.env, input, listing, images, keptFiles(),
                                       settings.set, lowValue, highValue);
      !converted.ok()) {
    return converted;
  }
  // Only a complete run writes images, and then the whole set.
  if (images.wanted()) {
    if (Status written = images.writeSet(keptFiles(), directoryLock); !written.ok()) {
      return written;
    }
    // After the lines of what went of an earlier set: what to burn, from the sheet's figures.
    if (settings.images.sheet()) {
      std::uint32_t setCrc = 0;
      const std::vector<ChipFigures> chips = images.chipFigures(setCrc);
      for (const std::string& line : burnLines(chips, settings.images.part, setCrc)) {
        writeErrorLine(session.env, {line});
      }
    }
    return {};
  }
  images.removeEarlierSet(keptFiles(), directoryLock);
  return {};
}

OpenFiles Run::openFiles() {
  OpenFiles files;
  if (listing.isOpen()) files.add([this] { return listing.close(Site::CloseListingAtEnding); });
  if (input.isOpen()) files.add([this] { return input.close(Site::CloseInputAtEnding); });
  return files;
}

int performRun(Session& session, const RunSettings& settings,
               const os::Result<int>& standardDescriptors, os::File directoryLock) {
  if (const StartUpOutcome started = startUp(session, standardDescriptors); !started.done()) {
    return startUpReport(session, started);
  }
  std::optional<Run> run;
  Status how;
  // Memory that runs out anywhere in the run's work ends it as a failing allocation does.
  try {
    run.emplace(session, settings);
    run->directoryLock = std::move(directoryLock);
    how = run->open();
    if (how.ok()) how = run->work();
  } catch (const std::bad_alloc&) {
    how = Failure{RuntimeError::OutOfMemory, Site::RunOutOfMemory, {}, ENOMEM};
  }
  const OpenFiles files = run ? run->openFiles() : OpenFiles{};
  return endRunAfter(session, how, files);
}

}  // namespace tonerom
