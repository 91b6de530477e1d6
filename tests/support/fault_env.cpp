#include "support/fault_env.h"

namespace tonerom::testing {

void FaultEnv::fail(Call call, int nth, int error, std::string file) {
  faults_.push_back({call, nth, error, std::move(file)});
}

std::string FaultEnv::fileOf(int fd) const {
  auto found = paths_.find(fd);
  return found == paths_.end() ? std::string() : found->second;
}

bool FaultEnv::matches(const Fault& fault, int fd, const std::string& path) {
  if (fault.file.empty()) return true;
  if (fault.file.starts_with("fd=")) return fault.file == "fd=" + std::to_string(fd);
  return path.find(fault.file) != std::string::npos;
}

const FaultEnv::Fault* FaultEnv::take(Call call, int fd, const std::string& path) {
  ++calls_[static_cast<std::size_t>(call)];
  for (Fault& fault : faults_) {
    if (fault.call != call || !matches(fault, fd, path)) continue;
    if (++fault.seen == fault.nth) {
      ++fired_;
      return &fault;
    }
  }
  return nullptr;
}

template <class T>
os::Result<T> FaultEnv::opened(os::Result<T> result, const char* path) {
  if (result.ok()) paths_[result.value] = path;
  return result;
}

os::Result<int> FaultEnv::openForReading(const char* path) {
  if (const Fault* fault = take(Call::OpenForReading, -1, path)) return {-1, fault->error};
  return opened(EnvWrapper::openForReading(path), path);
}

os::Result<int> FaultEnv::createExclusive(const char* path) {
  if (const Fault* fault = take(Call::CreateExclusive, -1, path)) return {-1, fault->error};
  return opened(EnvWrapper::createExclusive(path), path);
}

os::Result<int> FaultEnv::openForWriting(const char* path) {
  if (const Fault* fault = take(Call::OpenForWriting, -1, path)) return {-1, fault->error};
  return opened(EnvWrapper::openForWriting(path), path);
}

os::Result<std::size_t> FaultEnv::readAt(int fd, std::span<unsigned char> into,
                                         std::int64_t offset) {
  if (const Fault* fault = take(Call::ReadAt, fd, fileOf(fd))) {
    if (fault->error != kShort) return {0, fault->error};
    into = into.first(into.size() / 2);
  }
  return EnvWrapper::readAt(fd, into, offset);
}

os::Result<std::size_t> FaultEnv::read(int fd, std::span<unsigned char> into) {
  if (const Fault* fault = take(Call::Read, fd, fileOf(fd))) {
    if (fault->error != kShort) return {0, fault->error};
    into = into.first(into.size() / 2);
  }
  return EnvWrapper::read(fd, into);
}

os::Result<std::size_t> FaultEnv::write(int fd, std::span<const unsigned char> bytes) {
  if (const Fault* fault = take(Call::Write, fd, fileOf(fd))) {
    if (fault->error != kShort) return {0, fault->error};
    bytes = bytes.first(bytes.size() / 2);
  }
  return EnvWrapper::write(fd, bytes);
}

os::Result<int> FaultEnv::close(int fd) {
  const std::string path = fileOf(fd);
  paths_.erase(fd);
  if (const Fault* fault = take(Call::Close, fd, path)) {
    // Linux releases the descriptor also when close reports a failure.
    (void)EnvWrapper::close(fd);
    return {-1, fault->error};
  }
  return EnvWrapper::close(fd);
}

os::Result<termios> FaultEnv::terminalAttributes(int fd) {
  if (const Fault* fault = take(Call::TerminalAttributes, fd, fileOf(fd)))
    return {{}, fault->error};
  return EnvWrapper::terminalAttributes(fd);
}

os::Result<struct sigaction> FaultEnv::setSignalHandler(int signal, os::SignalHandler handler) {
  if (const Fault* fault = take(Call::SetSignalHandler, signal, {})) {
    return {{}, fault->error};
  }
  return EnvWrapper::setSignalHandler(signal, handler);
}

}  // namespace tonerom::testing
