// The real system, except for the calls a test chooses to fail: the Nth call of a kind, on a
// matching file, is refused with a chosen errno or moves only half of what it was handed.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "runtime/os.h"

namespace tonerom::testing {

enum class Call {
  OpenForReading,
  CreateExclusive,
  OpenForWriting,
  ReadAt,
  Read,
  Write,
  Close,
  TerminalAttributes,
  SetSignalHandler,
};
inline constexpr std::size_t kCallKinds = 9;

// In place of an errno: the transfer moves half of what was asked, for real.
inline constexpr int kShort = -1;

class FaultEnv : public os::EnvWrapper {
 public:
  explicit FaultEnv(os::Env& target = os::systemEnv()) : EnvWrapper(target) {}

  // The `nth` call of `call` (from 1) that matches fails. `file` is a part of the path the
  // descriptor was opened by, or "fd=N" (for a signal: its number); empty matches every call.
  void fail(Call call, int nth, int error, std::string file = {});

  // Calls of that kind made so far, matching or not.
  int calls(Call call) const { return calls_[static_cast<std::size_t>(call)]; }
  // Faults that have happened.
  int fired() const { return fired_; }

  os::Result<int> openForReading(const char* path) override;
  os::Result<int> createExclusive(const char* path) override;
  os::Result<int> openForWriting(const char* path) override;
  os::Result<std::size_t> readAt(int fd, std::span<unsigned char> into,
                                 std::int64_t offset) override;
  os::Result<std::size_t> read(int fd, std::span<unsigned char> into) override;
  os::Result<std::size_t> write(int fd, std::span<const unsigned char> bytes) override;
  os::Result<int> close(int fd) override;
  os::Result<termios> terminalAttributes(int fd) override;
  os::Result<struct sigaction> setSignalHandler(int signal, os::SignalHandler handler) override;

 private:
  struct Fault {
    Call call;
    int nth;
    int error;
    std::string file;
    int seen = 0;
  };

  // The fault for this call, or null; counts the call.
  const Fault* take(Call call, int fd, const std::string& path);
  static bool matches(const Fault& fault, int fd, const std::string& path);
  std::string fileOf(int fd) const;
  template <class T>
  os::Result<T> opened(os::Result<T> result, const char* path);

  std::vector<Fault> faults_;
  std::array<int, kCallKinds> calls_{};
  int fired_ = 0;
  std::map<int, std::string> paths_;
};

}  // namespace tonerom::testing
