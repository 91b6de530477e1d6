#include "support/fault_env.h"

#include <new>
#include <utility>

namespace tonerom::testing {

os::Env& realSystem() {
  static os::SystemEnv system;  // keeps no state of its own
  return system;
}

void FaultEnv::fail(Call call, int nth, int error, std::string file) {
  faults_.push_back({call, nth, error, std::move(file)});
}

std::string FaultEnv::resolved(const char* name) const {
  return directory_.empty() ? std::string(name) : (directory_ / name).string();
}

std::string FaultEnv::nameOf(os::Descriptor file) const {
  auto found = names_.find(file.number());
  return found == names_.end() ? std::string() : found->second;
}

std::vector<std::string> FaultEnv::stillOpen() const {
  std::vector<std::string> names;
  for (const auto& [fd, name] : names_) names.push_back(name);
  return names;
}

bool FaultEnv::matches(const Fault& fault, int fd, const std::string& name) {
  if (fault.file.empty()) return true;
  if (fault.file.starts_with("fd=")) return fault.file == "fd=" + std::to_string(fd);
  return name.find(fault.file) != std::string::npos;
}

const FaultEnv::Fault* FaultEnv::take(Call call, int fd, const std::string& name) {
  ++calls_[static_cast<std::size_t>(call)];
  for (Fault& fault : faults_) {
    if (fault.call != call || !matches(fault, fd, name)) continue;
    if (++fault.seen == fault.nth) {
      ++fired_;
      return &fault;
    }
  }
  return nullptr;
}

os::Result<os::File> FaultEnv::opened(os::Result<os::File> result, const char* name) {
  if (result.ok()) names_[result.value.descriptor().number()] = name;
  return result;
}

os::Result<os::File> FaultEnv::openForReading(const char* name) {
  if (const Fault* fault = take(Call::OpenForReading, -1, name)) return {{}, fault->error};
  return opened(EnvWrapper::openForReading(resolved(name).c_str()), name);
}

os::Result<os::File> FaultEnv::createExclusive(const char* name) {
  if (const Fault* fault = take(Call::CreateExclusive, -1, name)) return {{}, fault->error};
  return opened(EnvWrapper::createExclusive(resolved(name).c_str()), name);
}

os::Result<os::File> FaultEnv::openForWriting(const char* name) {
  if (const Fault* fault = take(Call::OpenForWriting, -1, name)) return {{}, fault->error};
  return opened(EnvWrapper::openForWriting(resolved(name).c_str()), name);
}

os::Result<int> FaultEnv::unlink(const char* name) {
  return EnvWrapper::unlink(resolved(name).c_str());
}

os::Result<os::FileStatus> FaultEnv::linkStatus(const char* name) {
  return EnvWrapper::linkStatus(resolved(name).c_str());
}

// Not named among the files: a lock is no file of the run's.
os::Result<os::File> FaultEnv::lockDirectory(const char* name) {
  if (const Fault* fault = take(Call::LockDirectory, -1, name)) return {{}, fault->error};
  return EnvWrapper::lockDirectory(resolved(name).c_str());
}

os::Result<int> FaultEnv::rename(const char* from, const char* to, bool replace) {
  if (const Fault* fault = take(Call::Rename, -1, to)) return {-1, fault->error};
  return EnvWrapper::rename(resolved(from).c_str(), resolved(to).c_str(), replace);
}

os::Result<int> FaultEnv::sync(os::Descriptor file) {
  if (const Fault* fault = take(Call::Sync, file.number(), nameOf(file))) return {-1, fault->error};
  return EnvWrapper::sync(file);
}

bool FaultEnv::currentDirectoryGone() {
  if (directory_.empty()) return EnvWrapper::currentDirectoryGone();
  std::error_code error;
  return !std::filesystem::is_directory(directory_, error);
}

os::Result<std::size_t> FaultEnv::readAt(os::Descriptor file, std::span<unsigned char> into,
                                         std::int64_t offset) {
  if (const Fault* fault = take(Call::ReadAt, file.number(), nameOf(file))) {
    if (fault->error != kShort) return {0, fault->error};
    into = into.first(into.size() / 2);
  }
  return EnvWrapper::readAt(file, into, offset);
}

os::Result<std::size_t> FaultEnv::read(os::Descriptor file, std::span<unsigned char> into) {
  if (const Fault* fault = take(Call::Read, file.number(), nameOf(file))) {
    if (fault->error != kShort) return {0, fault->error};
    into = into.first(into.size() / 2);
  }
  return EnvWrapper::read(file, into);
}

os::Result<std::size_t> FaultEnv::write(os::Descriptor file, std::span<const unsigned char> bytes) {
  if (const Fault* fault = take(Call::Write, file.number(), nameOf(file))) {
    if (fault->error == kNoMemory) throw std::bad_alloc();
    if (fault->error != kShort) return {0, fault->error};
    bytes = bytes.first(bytes.size() / 2);
  }
  return EnvWrapper::write(file, bytes);
}

os::Result<int> FaultEnv::close(os::Descriptor file) {
  const std::string name = nameOf(file);
  names_.erase(file.number());
  if (!name.empty()) closed_.push_back(name);
  if (const Fault* fault = take(Call::Close, file.number(), name)) {
    // Linux releases the descriptor also when close reports a failure.
    (void)EnvWrapper::close(file);
    return {-1, fault->error};
  }
  return EnvWrapper::close(file);
}

os::Result<termios> FaultEnv::terminalAttributes(os::Descriptor file) {
  if (const Fault* fault = take(Call::TerminalAttributes, file.number(), nameOf(file))) {
    return {{}, fault->error};
  }
  return EnvWrapper::terminalAttributes(file);
}

os::Result<struct sigaction> FaultEnv::setSignalHandler(int signal, os::SignalHandler handler) {
  if (const Fault* fault = take(Call::SetSignalHandler, signal, {})) {
    return {{}, fault->error};
  }
  return EnvWrapper::setSignalHandler(signal, handler);
}

}  // namespace tonerom::testing
