#include "app/prepare_command.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/prepared_wave.h"
#include "app/sound_failure.h"
#include "prepare/prepare_abi.h"
#include "runtime/sample_file.h"
#include "runtime/shown_name.h"
#include "runtime/signals.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

constexpr const char* kInput = kSampleFileName;

int complain(os::Env& env, const std::string& what) {
  writeErrorLine(env, {what});
  return kExitFailure;
}

std::string reason(int error) {
  return std::strerror(error);
}

// Installed, the module lies in ../libexec/tonerom/ from the tool; in the build tree beside it.
std::vector<std::string> modulePlaces(const std::string& executable) {
  const std::size_t slash = executable.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : executable.substr(0, slash);
  return {directory + "/../libexec/tonerom/prepare.so", directory + "/prepare.so"};
}

struct Module {
  ToneromPrepareFn entry = nullptr;
  std::string error;
};

Module loadModule(os::Env& env) {
  auto executable = env.executablePath();
  if (!executable.ok())
    return {nullptr, "where the tool lies is unknown: " + reason(executable.error)};
  const std::vector<std::string> places = modulePlaces(executable.value);
  // The first that is there; when none is, the loader's reason for the installed place.
  std::string chosen = places.front();
  for (const std::string& place : places) {
    auto found = env.openForReading(place.c_str());
    if (!found.ok()) continue;
    (void)found.value.close();
    chosen = place;
    break;
  }
  const os::LoadedSymbol loaded = env.loadSymbol(chosen.c_str(), TONEROM_PREPARE_ENTRY);
  if (loaded.address == nullptr) return {nullptr, loaded.error};
  return {reinterpret_cast<ToneromPrepareFn>(loaded.address), {}};
}

// The file that becomes working.wav, written beside it under a name of its own.
class Replacement {
 public:
  explicit Replacement(os::Env& env) : env_(env) {}
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  // Whatever went wrong, no temporary file stays behind.
  ~Replacement() { discard(); }

  // Each step: done, or the errno that refused it.
  os::Result<int> create() {
    std::string stem = ".";
    stem += kInput;
    stem += '.';
    stem += std::to_string(env_.processId());
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = stem;
      if (attempt > 0) name_ += '.' + std::to_string(attempt);
      name_ += ".tmp";
      // Named before it exists, so that no signal can come between its creation and the
      // handlers' knowing it.
      prepareRemovals(std::span(&name_, 1));
      auto created = env_.createExclusive(name_.c_str());
      if (created.ok()) {
        file_ = std::move(created.value);
        return {0};
      }
      forgetRemovals();
      if (created.error != EEXIST) {
        name_.clear();
        return {0, created.error};
      }
    }
    name_.clear();
    return {0, EEXIST};
  }

  os::Result<int> write(std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
      auto written = file_.write(bytes);
      if (!written.ok()) return {0, written.error};
      if (written.value == 0) return {0, ENOSPC};
      bytes = bytes.subspan(written.value);
    }
    return {0};
  }

  os::Result<int> finish() {
    if (auto synced = file_.sync(); !synced.ok()) return synced;
    return file_.close();
  }

  // In place of working.wav, a link of that name included, or only where there is none.
  os::Result<int> rename(bool replace) {
    auto renamed = env_.rename(name_.c_str(), kInput, replace);
    if (!renamed.ok()) return renamed;
    forgetRemovals();
    name_.clear();
    return renamed;
  }

 private:
  void discard() {
    if (file_.isOpen()) (void)file_.close();
    if (name_.empty()) return;
    (void)env_.unlink(name_.c_str());
    forgetRemovals();
    name_.clear();
  }

  os::Env& env_;
  std::string name_;
  os::File file_;
};

// The level, the channel and the hold correction the command line asks for.
void setSoundRoad(const CommandLine& line, ToneromPrepareRequest& request) {
  request.level = line.keepLevel ? ToneromLevelKeep
                  : line.gainSet ? ToneromLevelGain
                                 : ToneromLevelFullScale;
  request.gainDb = line.gainDb;
  request.channel = line.channel;
  request.holdEq = line.holdEq ? 1 : 0;
}

}  // namespace

int prepareInput(os::Env& env, const CommandLine& line) {
  // working.wav as it is now: refused without --force. A dangling link is found by the rename,
  // which never replaces without --force.
  if (auto current = env.openForReading(kInput); current.ok() || current.error != ENOENT) {
    if (!line.force) {
      return complain(env, std::string(kInput) + " exists; --force replaces it");
    }
  }
  // Locked as a run locks the directory while it works there; any other refusal of the lock
  // lets it go on, as a run does.
  os::File held;
  if (auto locked = env.lockDirectory("."); locked.ok()) {
    held = std::move(locked.value);
  } else if (locked.error == EWOULDBLOCK) {
    return complain(env, "another run of tonerom works in this directory");
  }

  // A directory as the source: the sound library would only say that it knows no such format.
  if (auto source = env.openForReading(line.source.c_str()); source.ok()) {
    const auto found = source.value.status();
    if (found.ok() && found.value.kind == os::FileStatus::Kind::Directory) {
      return complain(env, shownName(line.source) + ": " + reason(EISDIR));
    }
  }

  const Module module = loadModule(env);
  if (module.entry == nullptr) {
    return complain(env, "the sound module of --prepare cannot be loaded: " + module.error);
  }
  std::vector<unsigned char> file(kWaveHeaderSize + kPreparedCapacity + 1);
  ToneromPrepareRequest request{};
  request.size = sizeof request;
  request.source = line.source.c_str();
  request.rate = line.rate;
  request.normalize = line.normalize ? 1 : 0;
  request.samples = file.data() + kWaveHeaderSize;
  request.capacity = kPreparedCapacity;
  setSoundRoad(line, request);
  ToneromPrepareOutcome outcome{};
  outcome.size = sizeof outcome;
  if (module.entry(&request, &outcome) != 0) {
    return complain(env, shownName(line.source) + ": " + plainSoundFailure(outcome.error));
  }
  if (outcome.cancels != 0) {
    writeErrorLine(
        env, {shownName(line.source), ": its channels cancel in the mix; --channel N takes one"});
  }
  const auto header = preparedWaveHeader(outcome.rate, outcome.samples);
  std::copy(header.begin(), header.end(), file.begin());
  // The pad byte after odd data is 0, as in any RIFF file.
  file[kWaveHeaderSize + outcome.samples] = 0;
  file.resize(kWaveHeaderSize + outcome.samples + outcome.samples % 2);

  SignalSettings signals;
  if (!signals.installForWriting(env)) {
    signals.restore(env);
    return complain(env, "the signals cannot be set to remove what an interruption leaves");
  }
  os::Result<int> replaced;
  {
    Replacement replacement(env);
    replaced = replacement.create();
    if (replaced.ok()) replaced = replacement.write(file);
    if (replaced.ok()) replaced = replacement.finish();
    if (replaced.ok()) replaced = replacement.rename(line.force);
  }
  signals.restore(env);
  (void)held.close();  // the directory's lock
  if (replaced.error == EEXIST && !line.force) {
    return complain(env, std::string(kInput) + " exists; --force replaces it");
  }
  if (!replaced.ok()) {
    return complain(env,
                    std::string(kInput) + ": " + reason(replaced.error) + "; nothing was changed");
  }

  const std::string summary = preparedSummary(line.source, outcome, line);
  const os::Result<std::size_t> shown = writeStandardOutput(env, summary, OutputRule::FailOnAny);
  if (!shown.ok()) {
    (void)complain(env, std::string(kInput) + " was replaced; what it holds could not be told");
    return complain(env, "write error: " + reason(shown.error));
  }
  return kExitNormal;
}

}  // namespace tonerom
