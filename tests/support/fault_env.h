// The real system, except for the calls a test chooses to fail: the Nth call of a kind, on a
// matching file, is refused with a chosen errno or moves only half of what it was handed. File
// names are resolved in a directory of the test's choosing, or the current one.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/os.h"
#include "runtime/status.h"

namespace tonerom::testing {

// The operating system, for tests that need no faults.
os::Env& realSystem();

// The run-time error number of a failed call; 0 for one that succeeded.
int numberOf(const Status& status);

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
  LockDirectory,
  Rename,
  Sync,
  MapShared,
  MakePipe,
  StartChild,
  WaitChild,
  CreateUnnamed,
  LinkUnnamed,
  MayWrite,
  NamesIn,
  SyncFileSystem,
  SetPermissions,
  SetOwner,
  Link,
  Unlink,
  LinkStatus,
  Count,  // not a call: how many kinds there are
};
inline constexpr auto kCallKinds = static_cast<std::size_t>(Call::Count);

// In place of an errno: the transfer moves half of what was asked, for real.
inline constexpr int kShort = -1;
// In place of an errno: the call throws std::bad_alloc, as an allocation that finds no memory
// does anywhere in the run.
inline constexpr int kNoMemory = -2;

class FaultEnv : public os::EnvWrapper {
 public:
  // Names are resolved in `directory`; empty: in the current directory.
  explicit FaultEnv(std::filesystem::path directory = {}, os::Env& target = realSystem());
  ~FaultEnv() override;

  // The `nth` call of `call` (from 1) that matches fails. `file` is a part of the name the
  // file was opened by, or "fd=N" for one of the standard three (for a signal: its number);
  // empty matches every call.
  void fail(Call call, int nth, int error, std::string file = {});

  // Calls of that kind made so far, matching or not.
  int calls(Call call) const { return calls_[static_cast<std::size_t>(call)]; }
  // Faults that have happened.
  int fired() const { return fired_; }
  // The names of the files closed so far, in the order of their closes.
  const std::vector<std::string>& closed() const { return closed_; }
  // The names of the files open now, in the order of their opens.
  const std::vector<std::string>& stillOpen() const { return open_; }

  os::Result<os::File> openForReading(const char* name) override;
  os::Result<os::File> openWaiting(const char* name) override;
  os::Result<os::File> createExclusive(const char* name) override;
  os::Result<os::File> openForWriting(const char* name) override;
  os::Result<os::File> openTerminalForWriting() override;
  os::Result<int> unlink(const char* name) override;
  os::Result<os::FileStatus> linkStatus(const char* name) override;
  os::Result<os::File> lockDirectory(const char* name) override;
  os::Result<int> rename(const char* from, const char* to, bool replace) override;
  // Counted and failed as a rename: the name it matches is the second.
  os::Result<int> exchange(const char* first, const char* second) override;
  os::Result<int> link(const char* existing, const char* name) override;
  bool currentDirectoryGone() override;
  // An unnamed file is named "(unnamed)" among the files until linkUnnamed gives it a name.
  os::Result<os::File> createUnnamed(const char* directory) override;
  os::Result<int> linkUnnamed(os::File& file, const char* name) override;
  os::Result<int> mayWrite(const char* name) override;
  os::Result<int> mayUseDirectory(const char* directory, bool create) override {
    return EnvWrapper::mayUseDirectory(resolved(directory).c_str(), create);
  }
  os::Result<int> eachNameIn(const char* directory,
                             const std::function<void(std::string_view)>& each) override;
  os::FileIo& standard(os::Standard which) override;
  os::Result<termios> terminalAttributes(os::Standard file) override;
  os::Result<struct sigaction> setSignalHandler(int signal, os::SignalHandler handler) override;
  os::Result<os::SharedMemory> mapShared(std::size_t size) override;
  os::Result<std::array<os::File, 2>> makePipe() override;
  os::Result<int> startChild() override;
  // A failing wait leaves the child to be killed and waited for by the caller.
  os::Result<os::ChildEnd> waitChild(int child) override;

 protected:
  // The name as the system is given it.
  std::string resolved(const char* name) const;

 private:
  // A file of the target's, whose calls pass through the faults first.
  class FaultFile;

  struct Fault {
    Call call;
    int nth;
    int error;
    std::string file;
    int seen = 0;
  };

  // The fault for this call, or null; counts the call. `number`: a standard file's or a
  // signal's, else -1.
  const Fault* take(Call call, int number, const std::string& name);
  static bool matches(const Fault& fault, int number, const std::string& name);
  // The opened file, wrapped; a file without a name (a lock, the terminal) is not listed.
  os::Result<os::File> wrapped(os::Result<os::File> opened, std::string name);
  void noteClosed(const std::string& name);
  void noteRenamed(const std::string& from, const std::string& to);

  std::filesystem::path directory_;
  std::vector<Fault> faults_;
  std::array<int, kCallKinds> calls_{};
  int fired_ = 0;
  std::array<std::unique_ptr<FaultFile>, 3> standard_;
  std::vector<std::string> open_;
  std::vector<std::string> closed_;
};

}  // namespace tonerom::testing
