// The one narrow layer over the operating system. Every system call of the tool goes through an
// Env but those of the signal handlers, which may make no Env call, and those of the sound
// module in its child, which shuts itself in: each caller sees a value or the errno that
// refused it, EINTR is never a failure, and tests can swap in an Env that fails the calls they
// choose. An Env keeps the
// calls that name things and those of the whole process; an open file's I/O is the File's own.
// Descriptor numbers live only here (the signal handlers and the decoder's child alone ask a
// file for its number): the rest of the program holds Files and names the standard three.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tonerom::os {

template <class T>
struct [[nodiscard]] Result {
  T value{};
  int error = 0;  // errno, 0 when the call succeeded
  bool ok() const { return error == 0; }
};

// What fstat tells about an open file: enough to know what writing to it would reach.
struct FileStatus {
  enum class Kind { Regular, Directory, Fifo, CharacterDevice, SymbolicLink, Other };
  Kind kind = Kind::Other;
  std::uint64_t links = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  // The device a character device is (st_rdev): one terminal, whatever name it was opened by.
  std::uint64_t specialDevice = 0;
  std::uint32_t permissions = 0;  // the mode's low twelve bits
  std::uint32_t owner = 0;        // the user id
  std::uint32_t group = 0;

  bool sameFileAs(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The standard three, by name: the Env hands out their files and asks the terminal about them.
enum class Standard { Input = 0, Output = 1, Error = 2 };

inline constexpr Standard kStandardInput = Standard::Input;
inline constexpr Standard kStandardOutput = Standard::Output;
inline constexpr Standard kStandardError = Standard::Error;

// What can be done with an open file. The system's files call the kernel; a test Env's files
// may wrap those of another Env.
class FileIo {
 public:
  FileIo() = default;
  FileIo(const FileIo&) = delete;
  FileIo& operator=(const FileIo&) = delete;
  virtual ~FileIo() = default;

  virtual Result<std::size_t> read(std::span<unsigned char> into) = 0;
  virtual Result<std::size_t> readAt(std::span<unsigned char> into, std::int64_t offset) = 0;
  // One write; the count may fall short of what was handed over.
  virtual Result<std::size_t> write(std::span<const unsigned char> bytes) = 0;
  // What was written to the file is on the disk when this returns.
  virtual Result<int> sync() = 0;
  // What was written to the whole file system that holds the file is on the disk: one call for
  // a set of new files.
  virtual Result<int> syncFileSystem() = 0;
  virtual Result<int> truncate(std::int64_t length) = 0;
  // The permission bits (07777 at most), and the owner and group.
  virtual Result<int> setPermissions(unsigned permissions) = 0;
  virtual Result<int> setOwner(std::uint32_t owner, std::uint32_t group) = 0;
  virtual Result<FileStatus> status() = 0;
  virtual bool isCharacterDevice() = 0;
  virtual int terminalColumns() = 0;  // 0 when unknown or not on a terminal
  // The device of the terminal that a file open on /dev/tty reaches, as st_rdev gives it.
  virtual Result<std::uint64_t> terminalDevice() { return {0, ENOTTY}; }
  // True when a byte (or the end) can be read within the timeout (-1: no timeout); false when
  // the time ran out first, or a signal came, after which the caller waits again.
  virtual Result<bool> waitReadable(int timeoutMs) {
    (void)timeoutMs;
    return {true};
  }
  // The system's number, for the signal handlers (no call through an object may be made from
  // one) and for the decoder's child, which is handed the descriptor itself.
  virtual int number() const = 0;
  // Releases the file, also when the system reports a failure (Linux releases it then too). Only
  // File calls it; one of the standard three is never released.
  virtual Result<int> close() = 0;
};

// An open file, owned: moved, never copied; closed by close(), which says how that went, or
// else by the destructor, which cannot. A closed one refuses every call with EBADF. Not itself
// polymorphic: what it does is its FileIo's.
class File {
 public:
  File() = default;
  // Only an Env makes these.
  explicit File(std::unique_ptr<FileIo> open) : open_(std::move(open)) {}
  File(File&& other) noexcept = default;
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      if (isOpen()) (void)close();
      open_ = std::move(other.open_);
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (isOpen()) (void)close();
  }

  bool isOpen() const { return open_ != nullptr; }
  // Its I/O for those that take any file, a standard one too; null when closed.
  FileIo* io() { return open_.get(); }
  Result<int> close();

  Result<std::size_t> read(std::span<unsigned char> into);
  Result<std::size_t> readAt(std::span<unsigned char> into, std::int64_t offset);
  Result<std::size_t> write(std::span<const unsigned char> bytes);
  Result<int> sync();
  Result<int> syncFileSystem();
  Result<int> truncate(std::int64_t length);
  Result<int> setPermissions(unsigned permissions);
  Result<int> setOwner(std::uint32_t owner, std::uint32_t group);
  Result<FileStatus> status();
  int number() const { return open_ ? open_->number() : -1; }

 private:
  std::unique_ptr<FileIo> open_;
};

// A descriptor of the system's: owned when the Env opened it; the standard three are not.
class SystemFile final : public FileIo {
 public:
  SystemFile(int number, bool owned) : number_(number), owned_(owned) {}

  Result<std::size_t> read(std::span<unsigned char> into) override;
  Result<std::size_t> readAt(std::span<unsigned char> into, std::int64_t offset) override;
  Result<std::size_t> write(std::span<const unsigned char> bytes) override;
  Result<int> sync() override;
  Result<int> syncFileSystem() override;
  Result<int> truncate(std::int64_t length) override;
  Result<int> setPermissions(unsigned permissions) override;
  Result<int> setOwner(std::uint32_t owner, std::uint32_t group) override;
  Result<FileStatus> status() override;
  bool isCharacterDevice() override;
  int terminalColumns() override;
  Result<std::uint64_t> terminalDevice() override;
  Result<bool> waitReadable(int timeoutMs) override;
  int number() const override { return number_; }
  Result<int> close() override;

 private:
  int number_;
  bool owned_;
};

using SignalHandler = void (*)(int);

enum class Wait { Ready, Woken, TimedOut };

class Env;

// How a child process ended: exited with a status, or killed by a signal.
struct ChildEnd {
  int status = 0;
  int signal = 0;  // 0 when it exited
};

// Memory shared with the children started after it was made, zeroed at first; released when
// this ends.
class SharedMemory {
 public:
  SharedMemory() = default;
  SharedMemory(Env& env, std::span<unsigned char> bytes) : env_(&env), bytes_(bytes) {}
  SharedMemory(SharedMemory&& other) noexcept
      : env_(std::exchange(other.env_, nullptr)), bytes_(std::exchange(other.bytes_, {})) {}
  SharedMemory& operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
      release();
      env_ = std::exchange(other.env_, nullptr);
      bytes_ = std::exchange(other.bytes_, {});
    }
    return *this;
  }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory() { release(); }

  std::span<unsigned char> bytes() const { return bytes_; }

 private:
  void release();

  Env* env_ = nullptr;
  std::span<unsigned char> bytes_;
};

// A symbol of a shared object loaded at run time, or the loader's own reason why not.
struct LoadedSymbol {
  void* address = nullptr;
  std::string error;
};

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // ---- Files. Names are resolved in the Env's directory: the current one for the system.

  // Descriptors 0, 1 and 2 open, a closed one on /dev/null, before anything else opens a file.
  virtual Result<int> keepStandardDescriptorsOpen() = 0;
  // Read-only, and without waiting for a writer when the name is a FIFO.
  virtual Result<File> openForReading(const char* name) = 0;
  // Read-only and blocking, as a reader of a stream wants it: a FIFO waits for its writer.
  virtual Result<File> openWaiting(const char* name) = 0;
  // Creates a new empty file; fails with EEXIST rather than touching an existing one or
  // following a link.
  virtual Result<File> createExclusive(const char* name) = 0;
  // Opens the file for writing, creating it when missing, neither emptying it nor following a
  // symbolic link (ELOOP).
  virtual Result<File> openForWriting(const char* name) = 0;
  virtual Result<File> openTerminalForWriting() = 0;  // the controlling terminal, /dev/tty
  virtual Result<int> unlink(const char* name) = 0;
  // What the name itself is, a symbolic link not followed.
  virtual Result<FileStatus> linkStatus(const char* name) = 0;
  // The directory of that name opened and locked exclusively, without waiting: EWOULDBLOCK when
  // another holds the lock. Closing the file releases it.
  virtual Result<File> lockDirectory(const char* name) = 0;
  // Gives the file `from` the name `to`, in one step: replacing a file of that name, or with
  // `replace` false failing with EEXIST when there is one. A symbolic link `to` is replaced,
  // never followed.
  virtual Result<int> rename(const char* from, const char* to, bool replace) = 0;
  // The two names swap their files in one step (RENAME_EXCHANGE), so that neither is ever
  // missing; EINVAL where the file system cannot.
  virtual Result<int> exchange(const char* first, const char* second) = 0;
  // A second name for the file `existing` (a symbolic link itself, not followed); EEXIST when
  // the name is taken.
  virtual Result<int> link(const char* existing, const char* name) = 0;
  // True when the directory the names are resolved in has been removed (or cannot be reached
  // any more).
  virtual bool currentDirectoryGone() = 0;
  // A new file in the directory of that name that has no name of its own (O_TMPFILE), for
  // writing, with mode 0666 under the umask: nothing is left of it unless linkUnnamed names it.
  // Fails (EOPNOTSUPP, EISDIR, EINVAL ...) where the file system offers no such files, and
  // where /proc is not mounted, through which alone linkUnnamed can name one.
  virtual Result<File> createUnnamed(const char* directory) = 0;
  // Gives the open file made by createUnnamed the name `name`; EEXIST when the name is taken.
  virtual Result<int> linkUnnamed(File& file, const char* name) = 0;
  // 0 when this process may open the file of that name for writing, or the errno that says why
  // not (EACCES for a read-only file); the process's effective ids decide.
  virtual Result<int> mayWrite(const char* name) = 0;
  // 0 when this process may find names in the directory of that name, and with `create` make
  // them there, or the errno that says why not (EACCES, EROFS); the effective ids decide.
  virtual Result<int> mayUseDirectory(const char* directory, bool create) = 0;
  // Each name in the directory of that name but "." and "..", handed to `each` as it is read,
  // so that a large directory is never held whole; the errno of a failed open or read.
  virtual Result<int> eachNameIn(const char* directory,
                                 const std::function<void(std::string_view)>& each) = 0;
  // The names in the directory of that name, without "." and "..", as one list.
  Result<std::vector<std::string>> namesIn(const char* directory);

  // Descriptor 0, 1 or 2, which the program never closes.
  virtual FileIo& standard(Standard which) = 0;

  // ---- The terminal: asked of the standard three only, by name.

  virtual bool isTerminal(Standard file) = 0;
  virtual Result<termios> terminalAttributes(Standard file) = 0;
  virtual Result<int> setTerminalAttributes(Standard file, const termios& attributes) = 0;
  virtual void discardTerminalInput(Standard file) = 0;
  virtual std::size_t bytesWaiting(Standard file) = 0;  // typed ahead on a terminal
  // True when this process's group owns the terminal: changing its settings does not stop us.
  // ENOTTY when the process has no controlling terminal.
  virtual Result<bool> inForeground(Standard file) = 0;
  // True when a byte can be read within the timeout (-1: no timeout).
  virtual bool waitReadable(Standard file, int timeoutMs) = 0;
  // Until `file` can be read, a signal came (Woken), or the timeout (-1: none). With
  // `signalMask`, the signals held back are those of the mask while it waits: the ones that
  // holdSignals held come through only in here.
  virtual Wait waitForInput(Standard file, int timeoutMs, const sigset_t* signalMask) = 0;
  // The character set of the locale the environment names, such as "UTF-8"; it becomes the
  // process's locale for character types. Only text that draws characters asks.
  virtual std::string characterSet() = 0;

  // ---- Signals.

  // Holds the signals back, so that none of them can come between a look at what they reported
  // and a wait; returns the mask found, which lets them through again in waitForInput.
  virtual Result<sigset_t> holdSignals(std::span<const int> signals) = 0;
  // The disposition found for the signal, or the errno of the refusal.
  virtual Result<struct sigaction> setSignalHandler(int signal, SignalHandler handler) = 0;
  virtual Result<int> restoreSignalAction(int signal, const struct sigaction& action) = 0;
  // The signal mask of the process becomes `mask`, as holdSignals returned it.
  virtual Result<int> setSignalMask(const sigset_t& mask) = 0;

  // ---- Time.

  virtual void sleepMilliseconds(int ms) = 0;
  // A clock that only moves forward, in milliseconds from a point of its own.
  virtual std::int64_t monotonicMilliseconds() = 0;

  // ---- The process.

  virtual int processId() = 0;
  // The path of the program that runs, as the system knows it (through /proc).
  virtual Result<std::string> executablePath() = 0;
  // The real path of the name the program was started by, as exec was given it (the auxiliary
  // vector's AT_EXECFN): known without /proc, but only as true as that name still is.
  virtual Result<std::string> startedAs() = 0;
  // The stack's soft limit raised to at least `bytes` where the hard limit allows (never
  // lowered); the soft limit in force afterwards.
  virtual Result<std::uint64_t> raiseStackLimit(std::uint64_t bytes) = 0;
  // Loads the shared object at `path` and finds `symbol` in it.
  virtual LoadedSymbol loadSymbol(const char* path, const char* symbol) = 0;
  virtual int userId() = 0;  // the real one

  // ---- Child processes.

  // `size` bytes that this process and the children it starts after this share.
  virtual Result<SharedMemory> mapShared(std::size_t size) = 0;
  // Called by SharedMemory alone.
  virtual void unmapShared(std::span<unsigned char> bytes) = 0;
  // A pipe, both ends closed on exec: what the second end writes, the first reads; the first
  // reads its end once every copy of the second is closed.
  virtual Result<std::array<File, 2>> makePipe() = 0;
  // A copy of this process: 0 in the copy, the copy's process id in this one.
  virtual Result<int> startChild() = 0;
  // Until the child has ended, then how it did; the child is gone afterwards.
  virtual Result<ChildEnd> waitChild(int child) = 0;
  virtual Result<int> killChild(int child) = 0;  // SIGKILL
  // Ends a child at once, running nothing of the parent's that it inherited; the system's does
  // not return.
  virtual void endChild(int status) = 0;
  // In a child that goes on with these descriptors alone: each moved to 3, 4, ... in the order
  // given, every other one above 2 closed, and handed back as files on their new numbers. The
  // files that held them before hold stale numbers: a child that calls this never uses them
  // again, nor closes them.
  virtual Result<std::vector<File>> keepOnly(std::span<const int> numbers) = 0;
};

// The operating system itself. It keeps no state but the standard three's numbers: what a run
// changes, the run keeps.
class SystemEnv final : public Env {
 public:
  Result<int> keepStandardDescriptorsOpen() override;
  Result<File> openForReading(const char* name) override;
  Result<File> openWaiting(const char* name) override;
  Result<File> createExclusive(const char* name) override;
  Result<File> openForWriting(const char* name) override;
  Result<File> openTerminalForWriting() override;
  Result<int> unlink(const char* name) override;
  Result<FileStatus> linkStatus(const char* name) override;
  Result<File> lockDirectory(const char* name) override;
  Result<int> rename(const char* from, const char* to, bool replace) override;
  Result<int> exchange(const char* first, const char* second) override;
  Result<int> link(const char* existing, const char* name) override;
  bool currentDirectoryGone() override;
  Result<File> createUnnamed(const char* directory) override;
  Result<int> linkUnnamed(File& file, const char* name) override;
  Result<int> mayWrite(const char* name) override;
  Result<int> mayUseDirectory(const char* directory, bool create) override;
  Result<int> eachNameIn(const char* directory,
                         const std::function<void(std::string_view)>& each) override;
  FileIo& standard(Standard which) override;

  bool isTerminal(Standard file) override;
  Result<termios> terminalAttributes(Standard file) override;
  Result<int> setTerminalAttributes(Standard file, const termios& attributes) override;
  void discardTerminalInput(Standard file) override;
  std::size_t bytesWaiting(Standard file) override;
  Result<bool> inForeground(Standard file) override;
  bool waitReadable(Standard file, int timeoutMs) override;
  Wait waitForInput(Standard file, int timeoutMs, const sigset_t* signalMask) override;
  std::string characterSet() override;

  Result<sigset_t> holdSignals(std::span<const int> signals) override;
  Result<struct sigaction> setSignalHandler(int signal, SignalHandler handler) override;
  Result<int> restoreSignalAction(int signal, const struct sigaction& action) override;
  Result<int> setSignalMask(const sigset_t& mask) override;

  void sleepMilliseconds(int ms) override;
  std::int64_t monotonicMilliseconds() override;

  int processId() override;
  Result<std::string> executablePath() override;
  Result<std::string> startedAs() override;
  Result<std::uint64_t> raiseStackLimit(std::uint64_t bytes) override;
  LoadedSymbol loadSymbol(const char* path, const char* symbol) override;
  int userId() override;

  Result<SharedMemory> mapShared(std::size_t size) override;
  void unmapShared(std::span<unsigned char> bytes) override;
  Result<std::array<File, 2>> makePipe() override;
  Result<int> startChild() override;
  Result<ChildEnd> waitChild(int child) override;
  Result<int> killChild(int child) override;
  void endChild(int status) override;
  Result<std::vector<File>> keepOnly(std::span<const int> numbers) override;

 private:
  SystemFile standard_[3] = {SystemFile(0, false), SystemFile(1, false), SystemFile(2, false)};
};

// Hands every call to another Env; tests derive from it to change only the calls they fail.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}

  Result<int> keepStandardDescriptorsOpen() override {
    return target_.keepStandardDescriptorsOpen();
  }
  Result<File> openForReading(const char* name) override { return target_.openForReading(name); }
  Result<File> createExclusive(const char* name) override { return target_.createExclusive(name); }
  Result<File> openForWriting(const char* name) override { return target_.openForWriting(name); }
  Result<File> openTerminalForWriting() override { return target_.openTerminalForWriting(); }
  Result<File> openWaiting(const char* name) override { return target_.openWaiting(name); }
  Result<int> unlink(const char* name) override { return target_.unlink(name); }
  Result<FileStatus> linkStatus(const char* name) override { return target_.linkStatus(name); }
  Result<File> lockDirectory(const char* name) override { return target_.lockDirectory(name); }
  Result<int> rename(const char* from, const char* to, bool replace) override {
    return target_.rename(from, to, replace);
  }
  Result<int> exchange(const char* first, const char* second) override {
    return target_.exchange(first, second);
  }
  Result<int> link(const char* existing, const char* name) override {
    return target_.link(existing, name);
  }
  bool currentDirectoryGone() override { return target_.currentDirectoryGone(); }
  Result<File> createUnnamed(const char* directory) override {
    return target_.createUnnamed(directory);
  }
  Result<int> linkUnnamed(File& file, const char* name) override {
    return target_.linkUnnamed(file, name);
  }
  Result<int> mayWrite(const char* name) override { return target_.mayWrite(name); }
  Result<int> mayUseDirectory(const char* directory, bool create) override {
    return target_.mayUseDirectory(directory, create);
  }
  Result<int> eachNameIn(const char* directory,
                         const std::function<void(std::string_view)>& each) override {
    return target_.eachNameIn(directory, each);
  }
  FileIo& standard(Standard which) override { return target_.standard(which); }

  bool isTerminal(Standard file) override { return target_.isTerminal(file); }
  Result<termios> terminalAttributes(Standard file) override {
    return target_.terminalAttributes(file);
  }
  Result<int> setTerminalAttributes(Standard file, const termios& attributes) override {
    return target_.setTerminalAttributes(file, attributes);
  }
  void discardTerminalInput(Standard file) override { target_.discardTerminalInput(file); }
  std::size_t bytesWaiting(Standard file) override { return target_.bytesWaiting(file); }
  Result<bool> inForeground(Standard file) override { return target_.inForeground(file); }
  bool waitReadable(Standard file, int timeoutMs) override {
    return target_.waitReadable(file, timeoutMs);
  }
  Wait waitForInput(Standard file, int timeoutMs, const sigset_t* signalMask) override {
    return target_.waitForInput(file, timeoutMs, signalMask);
  }
  std::string characterSet() override { return target_.characterSet(); }

  Result<sigset_t> holdSignals(std::span<const int> signals) override {
    return target_.holdSignals(signals);
  }
  Result<struct sigaction> setSignalHandler(int signal, SignalHandler handler) override {
    return target_.setSignalHandler(signal, handler);
  }
  Result<int> restoreSignalAction(int signal, const struct sigaction& action) override {
    return target_.restoreSignalAction(signal, action);
  }
  Result<int> setSignalMask(const sigset_t& mask) override { return target_.setSignalMask(mask); }

  void sleepMilliseconds(int ms) override { target_.sleepMilliseconds(ms); }
  std::int64_t monotonicMilliseconds() override { return target_.monotonicMilliseconds(); }

  int processId() override { return target_.processId(); }
  Result<std::string> executablePath() override { return target_.executablePath(); }
  Result<std::string> startedAs() override { return target_.startedAs(); }
  Result<std::uint64_t> raiseStackLimit(std::uint64_t bytes) override {
    return target_.raiseStackLimit(bytes);
  }
  LoadedSymbol loadSymbol(const char* path, const char* symbol) override {
    return target_.loadSymbol(path, symbol);
  }
  int userId() override { return target_.userId(); }

  Result<SharedMemory> mapShared(std::size_t size) override { return target_.mapShared(size); }
  void unmapShared(std::span<unsigned char> bytes) override { target_.unmapShared(bytes); }
  Result<std::array<File, 2>> makePipe() override { return target_.makePipe(); }
  Result<int> startChild() override { return target_.startChild(); }
  Result<ChildEnd> waitChild(int child) override { return target_.waitChild(child); }
  Result<int> killChild(int child) override { return target_.killChild(child); }
  void endChild(int status) override { target_.endChild(status); }
  Result<std::vector<File>> keepOnly(std::span<const int> numbers) override {
    return target_.keepOnly(numbers);
  }

 private:
  Env& target_;
};

}  // namespace tonerom::os
