/*
 * Passes system calls on to a target environment and, at chosen points, refuses one or cuts its
 * transfer in half. A test arms faults with fail(); take() then counts each call it is asked about
 * and picks the fault that is due. Opened files come back inside a FaultFile, whose reads, writes,
 * syncs and close go through the same take(), so one set of counters covers the environment and
 * its files. Those files hold a reference to the environment and report renames and closes to it,
 * so the environment must outlive them.
 */
#include "support/fault_env.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace tonerom::testing {

// Built on first use and shared by every caller in the process.
os::Env& realSystem() {
  static os::SystemEnv system;  // keeps no state of its own
  return system;
}

int numberOf(const Status& status) {
  return status.ok() ? 0 : static_cast<int>(status.failure().number);
}

// Either owns a file the target opened, or hands the calls to one of the target's standard
// three, which it asks for at each call.
class FaultEnv::FaultFile final : public os::FileIo {
 public:
  FaultFile(FaultEnv& env, os::File file, std::string name)
      : env_(env), owned_(std::move(file)), name_(std::move(name)) {}
  FaultFile(FaultEnv& env, os::Env& target, os::Standard which)
      : env_(env), target_(&target), which_(which) {}

  os::Result<std::size_t> read(std::span<unsigned char> into) override {
    // A short fault narrows the span before the real read, so the bytes returned are genuine. The
    // half rounds down: a request for 4097 bytes becomes 2048, and one for a single byte becomes
    // an empty read.
    if (const Fault* fault = take(Call::Read)) {
      if (fault->error != kShort) return {0, fault->error};
      into = into.first(into.size() / 2);
    }
    return file().read(into);
  }

  os::Result<std::size_t> readAt(std::span<unsigned char> into, std::int64_t offset) override {
    if (const Fault* fault = take(Call::ReadAt)) {
      if (fault->error != kShort) return {0, fault->error};
      into = into.first(into.size() / 2);
    }
    return file().readAt(into, offset);
  }

  os::Result<std::size_t> write(std::span<const unsigned char> bytes) override {
    if (const Fault* fault = take(Call::Write)) {
      // Thrown before the target is called, so no byte of this write has gone out.
      if (fault->error == kNoMemory) throw std::bad_alloc();
      if (fault->error != kShort) return {0, fault->error};
      bytes = bytes.first(bytes.size() / 2);
    }
    return file().write(bytes);
  }

  os::Result<int> sync() override {
    if (const Fault* fault = take(Call::Sync)) return {-1, fault->error};
    return file().sync();
  }

  os::Result<int> syncFileSystem() override {
    if (const Fault* fault = take(Call::SyncFileSystem)) return {-1, fault->error};
    return file().syncFileSystem();
  }

  os::Result<int> setPermissions(unsigned permissions) override {
    if (const Fault* fault = take(Call::SetPermissions)) return {-1, fault->error};
    return file().setPermissions(permissions);
  }

  os::Result<int> setOwner(std::uint32_t owner, std::uint32_t group) override {
    if (const Fault* fault = take(Call::SetOwner)) return {-1, fault->error};
    return file().setOwner(owner, group);
  }

  // The name linkUnnamed gave it.
  void nameAs(std::string name) {
    // The list is searched by the old name, so this has to run before name_ is overwritten.
    env_.noteRenamed(name_, name);
    name_ = std::move(name);
  }

  // From here to terminalDevice the calls have no kind in Call: they go straight to the target,
  // uncounted.
  os::Result<int> truncate(std::int64_t length) override { return file().truncate(length); }
  os::Result<bool> waitReadable(int timeoutMs) override { return file().waitReadable(timeoutMs); }
  os::Result<os::FileStatus> status() override { return file().status(); }
  bool isCharacterDevice() override { return file().isCharacterDevice(); }
  int terminalColumns() override { return file().terminalColumns(); }
  os::Result<std::uint64_t> terminalDevice() override { return file().terminalDevice(); }
  int number() const override {
    return target_ != nullptr ? target_->standard(*which_).number() : owned_.number();
  }

  os::Result<int> close() override {
    // Noted before the fault is looked up, so a file whose close is made to fail still counts as
    // closed. The standard three have no name and are not listed.
    if (!name_.empty()) env_.noteClosed(name_);
    // The fault is held while the real close runs, and its error then replaces the real result.
    // Returning early here would leave the descriptor open. For a standard stream owned_ is empty,
    // so the target's stream is not closed.
    const Fault* fault = take(Call::Close);
    // Linux releases the descriptor also when close reports a failure.
    auto closed = owned_.close();
    if (fault != nullptr) return {-1, fault->error};
    return closed;
  }

 private:
  os::FileIo& file() {
    if (target_ != nullptr) return target_->standard(*which_);
    return *owned_.io();
  }
  // An opened file passes -1 and its name, a standard stream its enum value and an empty name. So
  // "fd=2" cannot hit an opened file, and part of a name cannot hit a standard stream.
  const Fault* take(Call call) {
    return env_.take(call, which_ ? static_cast<int>(*which_) : -1, name_);
  }

  FaultEnv& env_;
  os::File owned_;
  std::string name_;
  os::Env* target_ = nullptr;
  std::optional<os::Standard> which_;
};

FaultEnv::FaultEnv(std::filesystem::path directory, os::Env& target)
    : EnvWrapper(target), directory_(std::move(directory)) {
  // The enum values serve as indexes into standard_, so they must stay within 0 to 2.
  for (const os::Standard which : {os::kStandardInput, os::kStandardOutput, os::kStandardError}) {
    standard_[static_cast<std::size_t>(which)] = std::make_unique<FaultFile>(*this, target, which);
  }
}

// Defined here because destroying standard_ needs the complete FaultFile, which the header only
// declares.
FaultEnv::~FaultEnv() = default;

// Counting starts when the fault is armed: calls made earlier do not bring it closer to nth.
// Adding a fault may move the others in memory, so a pointer from take() must not be kept across
// this.
void FaultEnv::fail(Call call, int nth, int error, std::string file) {
  faults_.push_back({call, nth, error, std::move(file)});
}

// An absolute name replaces the directory when the two are joined, so it reaches the system
// unchanged.
std::string FaultEnv::resolved(const char* name) const {
  return directory_.empty() ? std::string(name) : (directory_ / name).string();
}

// The "fd=" form compares the whole text, so "fd=1" does not match number 15. Any other text may
// sit anywhere in the name: "out" matches "job.out".
bool FaultEnv::matches(const Fault& fault, int number, const std::string& name) {
  if (fault.file.empty()) return true;
  if (fault.file.starts_with("fd=")) return fault.file == "fd=" + std::to_string(number);
  return name.find(fault.file) != std::string::npos;
}

// The equality makes a fault fire once: with nth 2, the second matching call fails and the third
// goes through. The walk stops at the fault that fires, so those armed after it do not count that
// call. Armed in the order nth 1, nth 2 on the same calls, the second fires on the third call.
const FaultEnv::Fault* FaultEnv::take(Call call, int number, const std::string& name) {
  ++calls_[static_cast<std::size_t>(call)];
  for (Fault& fault : faults_) {
    if (fault.call != call || !matches(fault, number, name)) continue;
    if (++fault.seen == fault.nth) {
      ++fired_;
      return &fault;
    }
  }
  return nullptr;
}

// A failed open is passed back untouched and leaves no entry in the list. The name is copied into
// open_ first, since the next line moves it away.
os::Result<os::File> FaultEnv::wrapped(os::Result<os::File> opened, std::string name) {
  if (!opened.ok()) return opened;
  if (!name.empty()) open_.push_back(name);
  return {os::File(std::make_unique<FaultFile>(*this, std::move(opened.value), std::move(name)))};
}

// Replaced in place, which keeps the order of opens. With equal names the first entry is taken.
void FaultEnv::noteRenamed(const std::string& from, const std::string& to) {
  if (auto found = std::find(open_.begin(), open_.end(), from); found != open_.end()) *found = to;
}

void FaultEnv::noteClosed(const std::string& name) {
  if (auto found = std::find(open_.begin(), open_.end(), name); found != open_.end()) {
    open_.erase(found);
  }
  closed_.push_back(name);
}

// Faults are matched against the name as the caller gave it, not the resolved path, so a test's
// directory cannot match by accident. The name must not be null, as it becomes a std::string.
os::Result<os::File> FaultEnv::openForReading(const char* name) {
  if (const Fault* fault = take(Call::OpenForReading, -1, name)) return {{}, fault->error};
  return wrapped(EnvWrapper::openForReading(resolved(name).c_str()), name);
}

// Has no kind of its own, so the open cannot be failed, but the file is listed and its later calls
// can be.
os::Result<os::File> FaultEnv::openWaiting(const char* name) {
  return wrapped(EnvWrapper::openWaiting(resolved(name).c_str()), name);
}

os::Result<os::File> FaultEnv::createExclusive(const char* name) {
  if (const Fault* fault = take(Call::CreateExclusive, -1, name)) return {{}, fault->error};
  return wrapped(EnvWrapper::createExclusive(resolved(name).c_str()), name);
}

os::Result<os::File> FaultEnv::openForWriting(const char* name) {
  if (const Fault* fault = take(Call::OpenForWriting, -1, name)) return {{}, fault->error};
  return wrapped(EnvWrapper::openForWriting(resolved(name).c_str()), name);
}

// The empty name keeps the terminal off the lists; among its later calls, only faults with an
// empty file text match.
os::Result<os::File> FaultEnv::openTerminalForWriting() {
  return wrapped(EnvWrapper::openTerminalForWriting(), {});
}

os::Result<int> FaultEnv::unlink(const char* name) {
  if (const Fault* fault = take(Call::Unlink, -1, name)) return {-1, fault->error};
  return EnvWrapper::unlink(resolved(name).c_str());
}

os::Result<os::FileStatus> FaultEnv::linkStatus(const char* name) {
  if (const Fault* fault = take(Call::LinkStatus, -1, name)) return {{}, fault->error};
  return EnvWrapper::linkStatus(resolved(name).c_str());
}

// Not named among the files: a lock is no file of the run's.
os::Result<os::File> FaultEnv::lockDirectory(const char* name) {
  if (const Fault* fault = take(Call::LockDirectory, -1, name)) return {{}, fault->error};
  return wrapped(EnvWrapper::lockDirectory(resolved(name).c_str()), {});
}

// Matched by the destination. The lists are left alone: an open file keeps the name it was opened
// by.
os::Result<int> FaultEnv::rename(const char* from, const char* to, bool replace) {
  if (const Fault* fault = take(Call::Rename, -1, to)) return {-1, fault->error};
  return EnvWrapper::rename(resolved(from).c_str(), resolved(to).c_str(), replace);
}

// Shares its counter with rename: after one rename, a fault with nth 2 fires here.
os::Result<int> FaultEnv::exchange(const char* first, const char* second) {
  if (const Fault* fault = take(Call::Rename, -1, second)) return {-1, fault->error};
  return EnvWrapper::exchange(resolved(first).c_str(), resolved(second).c_str());
}

os::Result<int> FaultEnv::link(const char* existing, const char* name) {
  if (const Fault* fault = take(Call::Link, -1, name)) return {-1, fault->error};
  return EnvWrapper::link(resolved(existing).c_str(), resolved(name).c_str());
}

os::Result<os::SharedMemory> FaultEnv::mapShared(std::size_t size) {
  if (const Fault* fault = take(Call::MapShared, -1, {})) return {{}, fault->error};
  return EnvWrapper::mapShared(size);
}

// One fault refuses the pair. Afterwards each end is a file of its own, so "(pipe read)" singles
// out one end and "(pipe" matches both.
os::Result<std::array<os::File, 2>> FaultEnv::makePipe() {
  if (const Fault* fault = take(Call::MakePipe, -1, {})) return {{}, fault->error};
  auto made = EnvWrapper::makePipe();
  if (!made.ok()) return made;
  auto reading = wrapped({std::move(made.value[0])}, "(pipe read)");
  auto writing = wrapped({std::move(made.value[1])}, "(pipe written)");
  return {{std::move(reading.value), std::move(writing.value)}};
}

os::Result<int> FaultEnv::startChild() {
  if (const Fault* fault = take(Call::StartChild, -1, {})) return {-1, fault->error};
  return EnvWrapper::startChild();
}

os::Result<os::ChildEnd> FaultEnv::waitChild(int child) {
  if (const Fault* fault = take(Call::WaitChild, -1, {})) return {{}, fault->error};
  return EnvWrapper::waitChild(child);
}

os::Result<os::File> FaultEnv::createUnnamed(const char* directory) {
  if (const Fault* fault = take(Call::CreateUnnamed, -1, directory)) return {{}, fault->error};
  // The creation is matched by directory, but calls on the file by "(unnamed)" until it is linked.
  return wrapped(EnvWrapper::createUnnamed(resolved(directory).c_str()), "(unnamed)");
}

os::Result<int> FaultEnv::linkUnnamed(os::File& file, const char* name) {
  if (const Fault* fault = take(Call::LinkUnnamed, -1, name)) return {-1, fault->error};
  // Only a successful link renames the file in the lists; after a failure it stays "(unnamed)".
  auto linked = EnvWrapper::linkUnnamed(file, resolved(name).c_str());
  // Every file this Env hands out is one of its own.
  if (linked.ok()) static_cast<FaultFile*>(file.io())->nameAs(name);
  return linked;
}

os::Result<int> FaultEnv::mayWrite(const char* name) {
  if (const Fault* fault = take(Call::MayWrite, -1, name)) return {-1, fault->error};
  return EnvWrapper::mayWrite(resolved(name).c_str());
}

os::Result<int> FaultEnv::eachNameIn(const char* directory,
                                     const std::function<void(std::string_view)>& each) {
  if (const Fault* fault = take(Call::NamesIn, -1, directory)) return {-1, fault->error};
  return EnvWrapper::eachNameIn(resolved(directory).c_str(), each);
}

bool FaultEnv::currentDirectoryGone() {
  if (directory_.empty()) return EnvWrapper::currentDirectoryGone();
  // The error_code overload does not throw: a directory that cannot be examined counts as gone.
  std::error_code error;
  return !std::filesystem::is_directory(directory_, error);
}

os::FileIo& FaultEnv::standard(os::Standard which) {
  return *standard_[static_cast<std::size_t>(which)];
}

os::Result<termios> FaultEnv::terminalAttributes(os::Standard file) {
  if (const Fault* fault = take(Call::TerminalAttributes, static_cast<int>(file), {})) {
    return {{}, fault->error};
  }
  return EnvWrapper::terminalAttributes(file);
}

os::Result<struct sigaction> FaultEnv::setSignalHandler(int signal, os::SignalHandler handler) {
  // The signal takes the place of the descriptor number, so "fd=15" picks signal 15.
  if (const Fault* fault = take(Call::SetSignalHandler, signal, {})) {
    return {{}, fault->error};
  }
  return EnvWrapper::setSignalHandler(signal, handler);
}

}  // namespace tonerom::testing
