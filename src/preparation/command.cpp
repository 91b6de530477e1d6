#include "preparation/command.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "preparation/module_place.h"
#include "preparation/outcome_check.h"
#include "preparation/sound_failure.h"
#include "preparation/summary.h"
#include "prepare/prepare_abi.h"
#include "runtime/directory_names.h"
#include "runtime/pcm_header.h"
#include "runtime/shown_name.h"
#include "runtime/signals.h"
#include "runtime/standard_output.h"
#include "runtime/temporary_file.h"

namespace tonerom {

std::string moduleLoadReason(std::string_view loaderReason) {
  constexpr std::string_view kMissing = ": cannot open shared object file";
  const std::size_t at = loaderReason.find(kMissing);
  const std::string_view library = loaderReason.substr(0, at);
  // A path is the module itself, whose reason says where it was looked for.
  if (at == std::string_view::npos || library.empty() ||
      library.find('/') != std::string_view::npos) {
    return std::string(loaderReason);
  }
  // The libraries the modules are linked against, and their Debian packages.
  constexpr std::pair<std::string_view, std::string_view> kPackages[] = {
      {"libsndfile.so.1", "libsndfile1"},
      {"libsoxr.so.0", "libsoxr0"},
      {"libseccomp.so.2", "libseccomp2"},
  };
  std::string command = "apt-get install -f";
  for (const auto& [name, package] : kPackages) {
    if (library == name) command = "apt-get install " + std::string(package);
  }
  return std::string(library) + " is missing; " + command + " installs it";
}

namespace {

constexpr const char* kInput = kSampleFileName;

std::string reason(int error) {
  return std::strerror(error);
}

constexpr const char* kModuleName = "prepare.so";
// The same road with the module's own reader of plain WAV files, which loads no sound library.
constexpr const char* kPlainWaveModuleName = "prepare_wav.so";

// Why a module or its directory must not be loaded from, as the secure shell refuses keys that
// others could have changed: empty when it may.
std::string unsafeBecause(const os::FileStatus& found, int user) {
  if ((found.permissions & 022U) != 0) return "writable by others";
  if (found.owner != 0 && found.owner != static_cast<std::uint32_t>(user)) {
    return "owned by another user";
  }
  return {};
}

// The module checked where it lies; the line to write when it may not be loaded.
std::optional<std::string> moduleRefused(os::Env& env, const std::string& module) {
  const std::string directory = std::filesystem::path(module).parent_path().string();
  // Read first: a module that cannot be is reported at its path with the system's reason.
  for (const std::string& place : {module, directory}) {
    auto opened = env.openForReading(place.c_str());
    auto found = opened.ok() ? opened.value.status() : os::Result<os::FileStatus>{{}, opened.error};
    if (!found.ok()) {
      std::string line = "the sound module of --prepare cannot be loaded: ";
      line += shownName(place);
      line += ": ";
      line += reason(found.error);
      return line;
    }
    if (const std::string unsafe = unsafeBecause(found.value, env.userId()); !unsafe.empty()) {
      std::string line = shownName(place);
      line += ": ";
      line += unsafe;
      line += "; not loaded";
      return line;
    }
  }
  return std::nullopt;
}

// What the child and the tool share: the child writes, the tool reads once it has ended.
struct Channel {
  enum State : std::uint32_t { Ended = 0, NotLoaded = 1, Returned = 2 };
  std::uint32_t state;  // Ended: the child ended before it was done
  std::int32_t returned;
  char notLoaded[2 * ToneromPrepareText];
  ToneromPrepareOutcome outcome;
};

template <std::size_t N>
void copyText(char (&field)[N], std::string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The child's word that the channel holds all it will: one byte on the pipe.
constexpr unsigned char kDone = ToneromPrepareDone;

// The child: the source and the notice moved to the numbers the module's filter was made for,
// nothing else of the tool's left open; then it loads the module, lets it decode, and ends.
void decodeInChild(os::Env& env, const std::string& module, Channel& channel,
                   ToneromPrepareRequest request) {
  static_assert(ToneromPrepareSourceDescriptor == 3 && ToneromPrepareNoticeDescriptor == 4,
                "keepOnly places them from 3 on, in the order given");
  try {
    const int kept[] = {request.source, request.notice};
    auto placed = env.keepOnly(kept);
    if (!placed.ok() || placed.value.size() != 2) {
      env.endChild(1);
      return;
    }
    os::File& notice = placed.value[1];
    request.source = placed.value[0].number();
    request.notice = notice.number();
    const os::LoadedSymbol loaded = env.loadSymbol(module.c_str(), TONEROM_PREPARE_ENTRY);
    if (loaded.address == nullptr) {
      copyText(channel.notLoaded, loaded.error);
      channel.state = Channel::NotLoaded;
    } else {
      const auto entry = reinterpret_cast<ToneromPrepareFn>(loaded.address);
      channel.returned = entry(&request, &channel.outcome);
      channel.state = Channel::Returned;
    }
    (void)notice.write(std::span(&kDone, 1));
    env.endChild(0);
  } catch (...) {
    env.endChild(1);
  }
}

// The decoder's child, killed if it still runs and waited for when this ends: once its word
// has come, its ending, which takes a while, runs while the tool writes working.wav.
class DecoderChild {
 public:
  DecoderChild(os::Env& env, int id) : env_(env), id_(id) {}
  DecoderChild(const DecoderChild&) = delete;
  DecoderChild& operator=(const DecoderChild&) = delete;
  ~DecoderChild() {
    if (id_ == 0) return;
    (void)env_.killChild(id_);
    (void)env_.waitChild(id_);
  }

  // How it ended, once it has; gone afterwards.
  os::Result<os::ChildEnd> wait() {
    auto ended = env_.waitChild(id_);
    if (ended.ok()) id_ = 0;
    return ended;
  }
  // Ended now, whatever it still does: what it handed over has been taken.
  void stop() { (void)env_.killChild(id_); }

 private:
  os::Env& env_;
  int id_;
};

// SIGCHLD at its default while the child lives: ignored, as a caller may leave it, the system
// would reap the child itself and its status would be lost. Put back as it was found.
class ChildStatusKept {
 public:
  explicit ChildStatusKept(os::Env& env)
      : env_(env), found_(env.setSignalHandler(SIGCHLD, SIG_DFL)) {}
  ChildStatusKept(const ChildStatusKept&) = delete;
  ChildStatusKept& operator=(const ChildStatusKept&) = delete;
  ~ChildStatusKept() {
    if (found_.ok()) (void)env_.restoreSignalAction(SIGCHLD, found_.value);
  }

 private:
  os::Env& env_;
  os::Result<struct sigaction> found_;
};

// The decoder's wall clock for a source that is a regular file: 5 s, and a second more for
// each 100 M input samples that its header claims once the module has read it. A pipe's or a
// terminal's writer may take its time: the child's processor time alone bounds those.
constexpr std::int64_t kDecoderMilliseconds = 5000;
constexpr std::uint64_t kSamplesPerMillisecond = 100'000;

std::int64_t decoderMilliseconds(std::uint64_t inputSamples) {
  const std::uint64_t samples = std::min(inputSamples, TONEROM_PREPARE_MAX_INPUT_SAMPLES);
  return kDecoderMilliseconds + static_cast<std::int64_t>(samples / kSamplesPerMillisecond);
}

struct Awaited {
  enum How { Done, Ended, TimedOut };
  How how = Ended;
  std::int64_t milliseconds = kDecoderMilliseconds;  // the wall clock it was held to
};

// The child's word that it is done, its end without one, or its time run out (with `timed`).
os::Result<Awaited> awaitDecoder(os::Env& env, os::File& notice, const Channel& channel,
                                 bool timed) {
  const std::int64_t start = env.monotonicMilliseconds();
  Awaited awaited;
  bool headerRead = false;
  for (;;) {
    if (timed) {
      const std::int64_t left = start + awaited.milliseconds - env.monotonicMilliseconds();
      if (left <= 0) {
        awaited.how = Awaited::TimedOut;
        return {awaited};
      }
      const auto ready = notice.io()->waitReadable(static_cast<int>(left));
      if (!ready.ok()) return {awaited, ready.error};
      if (!ready.value) continue;
    }
    unsigned char word = 0;
    const auto read = notice.read(std::span(&word, 1));
    if (!read.ok()) return {awaited, read.error};
    if (read.value == 1 && word == kDone) {
      awaited.how = Awaited::Done;
      return {awaited};
    }
    // Only the first word of the header counts: the figure is taken once, before the decoding
    // that a crafted file could take over.
    if (read.value == 1 && word == ToneromPrepareHeaderRead && !headerRead) {
      headerRead = true;
      awaited.milliseconds = decoderMilliseconds(channel.outcome.inputSamples);
      continue;
    }
    return {awaited};  // the end, or a word no child of this tool writes
  }
}

std::string decoderFailed(const os::ChildEnd& end) {
  if (end.signal != 0) {
    const char* name = ::strsignal(end.signal);
    return std::string("the decoder failed (") + (name != nullptr ? name : "a signal") + ")";
  }
  if (end.status != 0) {
    return "the decoder failed (exit status " + std::to_string(end.status) + ")";
  }
  return "the decoder failed (it ended before it was done)";
}

constexpr const char* kMismatch = "the sound module does not match this tool";

// The file that becomes working.wav: written beside it, with the permission bits and, where
// the process may set them, the owner and group of the file it replaces, and given its name
// only when it is complete and on the disk.
class Replacement {
 public:
  explicit Replacement(os::Env& env) : temporary_(env, kInput, true) {}

  // Each step: done, or the errno that refused it. `replaced`: what working.wav is now, a
  // link's target rather than the link; none for a new file, which gets the listings' mode.
  os::Result<int> create(const std::optional<os::FileStatus>& replaced) {
    if (auto created = temporary_.create(); !created.ok()) return created;
    if (!replaced) return {0};
    os::File& file = temporary_.file();
    auto made = file.status();
    if (!made.ok()) return {0, made.error};
    // Owner first: a change of owner may clear bits that the mode then sets. Where the process
    // may not give the file away, it keeps at least the group when it may.
    if (made.value.owner != replaced->owner || made.value.group != replaced->group) {
      if (!file.setOwner(replaced->owner, replaced->group).ok()) {
        (void)file.setOwner(made.value.owner, replaced->group);
      }
    }
    // Before a byte is written: a file kept from other users never shows them its sound.
    return file.setPermissions(replaced->permissions);
  }

  os::Result<int> write(std::span<const unsigned char> bytes) { return temporary_.write(bytes); }

  // On the disk and closed, then in place of working.wav (a link of that name included), or
  // only where there is none.
  os::Result<int> finish(bool replace) {
    if (auto synced = temporary_.file().sync(); !synced.ok()) return synced;
    if (auto closed = temporary_.close(); !closed.ok()) return closed;
    return temporary_.takeName(replace);
  }

 private:
  TemporaryFile temporary_;
};

// What the command line asks of the module's road: the level, the channel, the make-up, the
// limiter and the gate.
void askFor(const PrepareSettings& settings, ToneromPrepareRequest& request) {
  request.rate = settings.rate;
  request.normalize = settings.level == Level::Normalize ? 1 : 0;
  request.level = settings.level == Level::Keep   ? ToneromLevelKeep
                  : settings.level == Level::Gain ? ToneromLevelGain
                                                  : ToneromLevelFullScale;
  request.gainDb = settings.gainDb;
  request.channel = settings.channel;
  request.holdEq = settings.holdEq ? 1 : 0;
  request.gateOff = settings.gateOff ? 1 : 0;
  request.gateDb = settings.gateDb;
  request.rcHz = settings.rcHz;
  request.limitDb = settings.limitDb;
}

// "sub: Permission denied (sub/s.wav is in it)" where the kernel refused the name for its
// directory, which the user has to mend; empty where the refusal was the file's own.
std::string directoryRefusal(os::Env& env, std::string_view name, int error, bool create) {
  const std::string directory = refusingDirectory(env, name, error, create);
  if (directory.empty()) return {};
  return shownName(directory) + ": " + reason(error) + " (" + shownName(name) +
         (create ? " is created in it)" : " is in it)");
}

// working.wav as an empty regular file of its own name, not a link: what a run leaves when it
// created the input and was stopped. It holds nothing to lose. `opened`: what the file opened
// by that name is.
std::optional<os::FileStatus> emptyInput(os::Env& env, const os::Result<os::FileStatus>& opened) {
  const auto named = env.linkStatus(kInput);
  if (!opened.ok() || !named.ok() || named.value.kind != os::FileStatus::Kind::Regular ||
      named.value.size != 0 || !named.value.sameFileAs(opened.value)) {
    return std::nullopt;
  }
  return named.value;
}

// What working.wav is now, for the file that replaces it: the file itself or a link's target.
// `found`: what the file opened is, or the name where it may not be read.
std::optional<os::FileStatus> replacedFile(const os::Result<os::FileStatus>& found) {
  if (!found.ok() || found.value.kind != os::FileStatus::Kind::Regular) return std::nullopt;
  return found.value;
}

using Says = PrepareFailure::Says;
using Step = std::optional<PrepareFailure>;

PrepareFailure failure(Says says, std::string what) {
  return {says, std::move(what), {}};
}

// One --prepare, step by step. What a step opens is kept until the preparation ends, so that
// the decoder's child, once its word has come, is waited for only after working.wav is written
// and told.
class Preparation {
 public:
  Preparation(os::Env& env, const PrepareSettings& settings, PlainWaveTest isPlainWave)
      : env_(env), settings_(settings), isPlainWave_(isPlainWave) {}

  // working.wav as it is now, and the source opened.
  Step openSource();
  // The module found (its own reader's for a plain WAV file), the directory locked and swept of
  // what a killed run left, the module checked where it lies.
  Step findModule(const ModulePlace& modules);
  // The decoding in a child of its own, and what it hands back checked.
  Step runDecoder();
  // working.wav replaced by the file made of what the decoder handed back.
  Step replaceInput();
  // The lock handed over to the run that follows, or released.
  void handOver(PreparedInput* then);
  // The warnings of the source's end and the summary.
  Step tellSummary();

 private:
  // The decoder's child started, sharing `shared_` with this process.
  Step startDecoder(ToneromPrepareRequest& request);
  // What the child handed back, once it gave its word and was stopped.
  Step takeOutcome();

  os::Env& env_;
  const PrepareSettings& settings_;
  PlainWaveTest isPlainWave_;
  std::optional<os::FileStatus> replaced_;
  std::optional<os::FileStatus> empty_;  // replaced without --force, if it is still empty then
  bool replacesEmpty_ = false;
  os::File opened_;
  os::FileIo* from_ = nullptr;
  os::File held_;
  std::string module_;
  os::SharedMemory shared_;
  std::array<os::File, 2> pipe_;                // the notice: read, written
  bool regularSource_ = false;                  // the decoder is held to a wall clock
  std::optional<ChildStatusKept> childStatus_;  // outlives the child
  std::optional<DecoderChild> decoder_;
  Channel result_{};
};

Step Preparation::openSource() {
  // Refused without --force. A dangling link is found by the rename, which never replaces
  // without --force.
  if (auto current = env_.openForReading(kInput); current.ok() || current.error != ENOENT) {
    // In a directory that cannot be searched nobody can tell whether it exists.
    if (std::string refused = directoryRefusal(env_, kInput, current.error, true);
        !current.ok() && !refused.empty()) {
      return failure(Says::Alone, std::move(refused) + "; nothing was changed");
    }
    // Asked once of the file opened, for both what follows.
    std::optional<os::Result<os::FileStatus>> opened;
    if (current.ok()) opened = current.value.status();
    if (!settings_.force) {
      empty_ = opened ? emptyInput(env_, *opened) : std::nullopt;
      if (!empty_)
        return failure(Says::Alone, std::string(kInput) + " exists; --force replaces it");
    }
    replaced_ = replacedFile(opened ? *opened : env_.linkStatus(kInput));
  }
  // The source opened once, and what is checked is what the decoder reads: a FIFO or a pipe is
  // read as the stream it is. Opened before the lock, so that a FIFO that waits for its writer
  // keeps no other run out. `-` is standard input.
  if (settings_.source != "-") {
    auto source = env_.openWaiting(settings_.source.c_str());
    if (!source.ok()) {
      std::string refused = directoryRefusal(env_, settings_.source, source.error, false);
      if (!refused.empty()) return failure(Says::Alone, std::move(refused));
      return failure(Says::OfSource, reason(source.error));
    }
    opened_ = std::move(source.value);
  }
  from_ = opened_.isOpen() ? opened_.io() : &env_.standard(os::kStandardInput);
  // A directory as the source: the sound library would only say that it knows no such format.
  const auto found = from_->status();
  if (found.ok() && found.value.kind == os::FileStatus::Kind::Directory) {
    return failure(Says::OfSource, reason(EISDIR));
  }
  regularSource_ = found.ok() && found.value.kind == os::FileStatus::Kind::Regular;
  return std::nullopt;
}

Step Preparation::findModule(const ModulePlace& modules) {
  // A plain WAV file named as the source, told by its header read by position, goes to the
  // module that loads no sound library; a stream is read once, by the library.
  const bool plainWave = settings_.source != "-" && isPlainWave_(*from_);
  const FoundModule found =
      placeOfModule(env_, modules, plainWave ? kPlainWaveModuleName : kModuleName);
  if (!found.unknown.empty()) {
    return failure(Says::Alone,
                   "the sound module of --prepare cannot be loaded: where the tool lies is "
                   "unknown: " +
                       found.unknown);
  }
  // Locked as a run locks the directory while it works there, and refused as a run is where it
  // cannot be: decided before anything is changed, and the lock's descriptor is the one the
  // directory is synced through.
  if (auto locked = env_.lockDirectory("."); locked.ok()) {
    held_ = std::move(locked.value);
  } else if (locked.error == EWOULDBLOCK) {
    return failure(Says::Alone, std::string(kLockHeld));
  } else {
    return failure(Says::Alone, ".: " + reason(locked.error) + " (" + std::string(kLockNeed) + ")");
  }
  // Under the lock no other run can be writing them: what is there was left by a killed one.
  removeLeftTemporaries(env_, env_.namesIn("."));
  module_ = found.path;
  if (auto refused = moduleRefused(env_, module_)) return failure(Says::Alone, *refused);
  return std::nullopt;
}

Step Preparation::startDecoder(ToneromPrepareRequest& request) {
  // As many samples as the set holds after the header.
  auto shared = env_.mapShared(sizeof(Channel) + preparedCapacity(settings_.filled.set));
  if (!shared.ok()) {
    return failure(Says::OfSourceUnchanged,
                   "the decoder cannot be started: " + reason(shared.error));
  }
  shared_ = std::move(shared.value);
  auto pipe = env_.makePipe();
  if (!pipe.ok()) {
    return failure(Says::OfSourceUnchanged, "the decoder cannot be started: " + reason(pipe.error));
  }
  pipe_ = std::move(pipe.value);
  auto& [notice, noticeWritten] = pipe_;
  auto* channel = reinterpret_cast<Channel*>(shared_.bytes().data());
  channel->outcome.size = sizeof channel->outcome;
  request.source = from_->number();
  request.parent = env_.processId();
  request.notice = noticeWritten.number();
  request.samples = shared_.bytes().data() + sizeof(Channel);
  childStatus_.emplace(env_);
  const auto started = env_.startChild();
  if (!started.ok()) {
    return failure(Says::OfSourceUnchanged,
                   "the decoder cannot be started: " + reason(started.error));
  }
  if (started.value == 0) {
    decodeInChild(env_, module_, *channel, request);
    std::abort();  // the child never returns into the tool
  }
  decoder_.emplace(env_, started.value);
  // The child's copy alone keeps the pipe open: its end, however it comes, ends the read.
  (void)noticeWritten.close();
  return std::nullopt;
}

Step Preparation::takeOutcome() {
  auto& notice = pipe_[0];
  const auto word = awaitDecoder(
      env_, notice, *reinterpret_cast<const Channel*>(shared_.bytes().data()), regularSource_);
  if (!word.ok()) {
    return failure(Says::OfSourceUnchanged, "the decoder was lost: " + reason(word.error));
  }
  if (word.value.how == Awaited::TimedOut) {
    decoder_->stop();
    return failure(
        Says::OfSourceUnchanged,
        "the decoder took more than " + std::to_string(word.value.milliseconds / 1000) + " s");
  }
  if (word.value.how != Awaited::Done) {
    const auto ended = decoder_->wait();
    if (!ended.ok()) {
      return failure(Says::OfSourceUnchanged, "the decoder was lost: " + reason(ended.error));
    }
    return failure(Says::OfSourceUnchanged, decoderFailed(ended.value));
  }
  // Copied before it is checked, and the child ended: nothing it does can change what was
  // checked.
  result_ = *reinterpret_cast<const Channel*>(shared_.bytes().data());
  decoder_->stop();
  (void)notice.close();
  return std::nullopt;
}

Step Preparation::runDecoder() {
  // The decoding in a child of its own: a crash there, or a decoder taken over by a crafted
  // file, ends that child, never the tool, and the tool believes nothing it hands back unchecked.
  ToneromPrepareRequest request{};
  request.size = sizeof request;
  request.capacity = preparedCapacity(settings_.filled.set);
  askFor(settings_, request);
  if (Step failed = startDecoder(request)) return failed;
  if (Step failed = takeOutcome()) return failed;
  if (result_.state != Channel::NotLoaded && result_.state != Channel::Returned) {
    return failure(Says::OfSourceUnchanged, decoderFailed({}));
  }
  if (result_.state == Channel::NotLoaded) {
    if (std::memchr(result_.notLoaded, '\0', sizeof result_.notLoaded) == nullptr) {
      return failure(Says::Alone, kMismatch);
    }
    return failure(Says::Alone, std::string("the sound module of --prepare cannot be loaded: ") +
                                    shownName(moduleLoadReason(result_.notLoaded)));
  }
  const ToneromPrepareOutcome& outcome = result_.outcome;
  if (result_.returned != 0) {
    if (!failureExplained(outcome)) return failure(Says::Alone, kMismatch);
    // A library's reason may quote bytes of the source.
    return failure(Says::OfSource, shownName(plainSoundFailure(outcome.error)));
  }
  if (!outcomeMismatch(outcome, preparedCapacity(settings_.filled.set)).empty()) {
    return failure(Says::Alone, kMismatch);
  }
  return std::nullopt;
}

Step Preparation::replaceInput() {
  const ToneromPrepareOutcome& outcome = result_.outcome;
  // Made only now, in memory the child never shared: the pad byte after odd data is 0, as in
  // any RIFF file.
  std::vector<unsigned char> file(preparedFileBytes(outcome.samples));
  const auto header = eightBitMonoWaveHeader(outcome.rate, outcome.samples);
  std::copy(header.begin(), header.end(), file.begin());
  const auto samples = shared_.bytes().subspan(sizeof(Channel), outcome.samples);
  std::copy(samples.begin(), samples.end(), file.begin() + kWaveHeaderBytes);
  if (outcome.cancels != 0) {
    const std::string warning = cancellationLines(settings_.source, outcome);
    writeErrorLine(env_, {warning});
  }

  SignalSettings signals;
  if (!signals.installForWriting(env_)) {
    signals.restore(env_);
    return failure(Says::Alone, "the signals cannot be set to remove what an interruption leaves");
  }
  // The empty working.wav looked at again under the lock, just before it is replaced: a file
  // that has gained a byte since, or been put in its place, needs --force after all.
  if (empty_) {
    const auto now = env_.linkStatus(kInput);
    replacesEmpty_ = now.ok() && now.value.kind == os::FileStatus::Kind::Regular &&
                     now.value.size == 0 && now.value.sameFileAs(*empty_);
    if (!replacesEmpty_ && (now.ok() || now.error != ENOENT)) {
      signals.restore(env_);
      return failure(Says::Alone, std::string(kInput) + " exists; --force replaces it");
    }
  }
  os::Result<int> done;
  {
    Replacement replacement(env_);
    done = replacement.create(replaced_);
    if (done.ok()) done = replacement.write(file);
    if (done.ok()) done = replacement.finish(settings_.force || replacesEmpty_);
  }
  signals.restore(env_);
  if (done.error == EEXIST && !settings_.force) {
    return failure(Says::Alone, std::string(kInput) + " exists; --force replaces it");
  }
  if (!done.ok()) {
    std::string refused = directoryRefusal(env_, kInput, done.error, true);
    if (!refused.empty()) return failure(Says::Alone, std::move(refused) + "; nothing was changed");
    return failure(Says::OfInputUnchanged, reason(done.error));
  }
  // The new name on the disk too; the lock's descriptor is the directory.
  if (auto synced = held_.sync(); !synced.ok()) {
    return failure(Says::Alone, std::string(kInput) +
                                    " was replaced, but the directory could not be synced: " +
                                    reason(synced.error));
  }
  return std::nullopt;
}

void Preparation::handOver(PreparedInput* then) {
  if (then != nullptr) {
    // The run that follows keeps the directory's lock.
    then->directoryLock = std::move(held_);
    then->samples = result_.outcome.samples;
  } else {
    (void)held_.close();  // the directory's lock
  }
}

Step Preparation::tellSummary() {
  const ToneromPrepareOutcome& outcome = result_.outcome;
  if (outcome.announcedFrames != 0) {
    // As sound tools say of a premature end; what was there is kept.
    writeErrorLine(
        env_, {shownName(settings_.source), ": ends after ", std::to_string(outcome.sourceFrames),
               " of ", std::to_string(outcome.announcedFrames), " frames"});
  }
  const std::string summary =
      preparedSummary(settings_.source, outcome, settings_.level, replacesEmpty_, settings_.filled);
  const os::Result<std::size_t> shown = writeStandardOutput(env_, summary, OutputRule::FailOnAny);
  if (!shown.ok()) {
    return PrepareFailure{Says::Alone, "write error: " + reason(shown.error),
                          std::string(kInput) + " was replaced; what it holds could not be told"};
  }
  return std::nullopt;
}

// The one place a failure of --prepare is told: the source's name, or working.wav's, before
// the lines about them, and "nothing was changed" where nothing was.
void tellFailure(os::Env& env, const PrepareFailure& failed, std::string_view source) {
  if (!failed.before.empty()) writeErrorLine(env, {failed.before});
  constexpr std::string_view kUnchanged = "; nothing was changed";
  switch (failed.says) {
    case Says::Alone:
      writeErrorLine(env, {failed.what});
      break;
    case Says::OfSource:
      writeErrorLine(env, {shownName(source), ": ", failed.what});
      break;
    case Says::OfSourceUnchanged:
      writeErrorLine(env, {shownName(source), ": ", failed.what, kUnchanged});
      break;
    case Says::OfInputUnchanged:
      writeErrorLine(env, {kInput, ": ", failed.what, kUnchanged});
      break;
  }
}

}  // namespace

bool roomForPreparing(os::Env& env) {
  // The decoder's libraries were measured at a fifth of this, the tool's side included.
  constexpr std::uint64_t kStackBytes = 256 * 1024;
  const auto limit = env.raiseStackLimit(kStackBytes);
  if (!limit.ok() || limit.value >= kStackBytes) return true;
  writeErrorLine(env,
                 {"the stack limit of ", std::to_string(limit.value / 1024), " KiB is below the ",
                  std::to_string(kStackBytes / 1024), " KiB that --prepare needs"});
  return false;
}

std::optional<PrepareFailure> prepareInput(os::Env& env, const PrepareSettings& settings,
                                           PlainWaveTest isPlainWave, const ModulePlace& modules,
                                           PreparedInput* then) {
  Preparation preparation(env, settings, isPlainWave);
  Step failed = preparation.openSource();
  if (!failed) failed = preparation.findModule(modules);
  if (!failed) failed = preparation.runDecoder();
  if (!failed) failed = preparation.replaceInput();
  if (!failed) {
    preparation.handOver(then);
    failed = preparation.tellSummary();
  }
  if (failed) tellFailure(env, *failed, settings.source);
  return failed;
}

}  // namespace tonerom
