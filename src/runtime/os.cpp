/*
 * Carries out the tool's requests to Linux: SystemEnv makes the calls that take names or concern
 * the whole process, and SystemFile makes those on one open descriptor. A File passes its calls to
 * the FileIo it owns and answers EBADF once that is gone. Refusals travel back as a Result holding
 * errno, so errno must be read before another call can change it. The helpers at the top do this,
 * and also repeat interrupted calls and wrap new descriptors in owning Files. Some calls depend on
 * order: standard descriptors are filled before other opens, and a child's descriptors are moved
 * before the rest are closed.
 */
#include "runtime/os.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <clocale>
#include <ctime>
#include <utility>

namespace tonerom::os {
namespace {

// Takes errno as it stands, so it has to follow the refused call directly: a close or another
// system call in between could replace the reason. The value beside the error is a default one and
// means nothing.
template <class T>
Result<T> failed() {
  return Result<T>{T{}, errno};
}

// Every descriptor from `first` up closed.
bool closeFrom(unsigned first) {
  // The upper bound is inclusive, so UINT_MAX covers the whole rest of the table in one call.
  if (::close_range(first, UINT_MAX, 0) == 0) return true;
  if (errno != ENOSYS) return false;
  // An older kernel: one at a time, up to the highest a descriptor may have.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  // The cap of 1,048,576 keeps the loop finite in practice when the soft limit is unlimited or
  // huge, and keeps each number within an int. With a soft limit of 1024, the last one closed is
  // 1023.
  const rlim_t end = std::min<rlim_t>(files.rlim_cur, rlim_t{1} << 20);
  for (rlim_t fd = first; fd < end; ++fd) (void)::close(static_cast<int>(fd));
  return true;
}

// Runs the call again with the same arguments while it returns -1 with EINTR. Any other result
// comes back as it is, with errno untouched, so the caller can go on to failed(), countOf() or
// done().
template <class Call>
auto retryInterrupted(Call call) {
  for (;;) {
    auto value = call();
    if (value != -1 || errno != EINTR) return value;
  }
}

// O_CLOEXEC is set within the open itself, so there is no moment in which a program started by
// exec could inherit the descriptor.
int openDescriptor(const char* path, int flags, mode_t mode = 0) {
  return retryInterrupted([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}

Result<File> openWith(const char* path, int flags, mode_t mode = 0) {
  const int fd = openDescriptor(path, flags, mode);
  if (fd < 0) return failed<File>();
  try {
    // The `true` makes the SystemFile the owner: from here on the descriptor is closed through the
    // File.
    return {File(std::make_unique<SystemFile>(fd, true))};
  } catch (...) {
    (void)::close(fd);  // no descriptor is lost to a failing allocation
    throw;
  }
}

int numberOf(Standard file) {
  return static_cast<int>(file);
}

// Descriptors inherited from the caller may have been left non-blocking (it happens with
// terminals): wait for them as a blocking descriptor would, instead of failing.
bool waitedForInherited(int fd, short events) {
  // Expects errno as the failed read or write left it. False leaves that errno in place for
  // countOf to report, which is also how a descriptor above 2 hands EAGAIN to its caller. True
  // means the caller should try again.
  if (errno != EAGAIN || fd > numberOf(kStandardError)) return false;
  pollfd watched{fd, events, 0};
  // There is no time limit. A hang-up or an error on the descriptor ends the wait too, and the
  // repeated read or write then reports it.
  return retryInterrupted([&] { return ::poll(&watched, 1, -1); }) >= 0;
}

FileStatus::Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileStatus::Kind::Regular;
  if (S_ISDIR(mode)) return FileStatus::Kind::Directory;
  if (S_ISFIFO(mode)) return FileStatus::Kind::Fifo;
  if (S_ISCHR(mode)) return FileStatus::Kind::CharacterDevice;
  // Seen through linkStatus, whose lstat does not follow a link. Sockets and block devices fall
  // through to Other.
  if (S_ISLNK(mode)) return FileStatus::Kind::SymbolicLink;
  return FileStatus::Kind::Other;
}

// A count of 0 is a success, which for a read into a non-empty buffer means the end of the file.
// Only a negative count turns to errno.
Result<std::size_t> countOf(ssize_t n) {
  if (n < 0) return failed<std::size_t>();
  return {static_cast<std::size_t>(n)};
}

FileStatus statusOf(const struct stat& status) {
  // The values are matched to FileStatus by position, so the order here must follow the order of
  // its fields. The mask drops the file type: a mode of 0100644 gives permissions 0644.
  return {kindOf(status.st_mode),
          status.st_nlink,
          status.st_dev,
          status.st_ino,
          status.st_size,
          status.st_rdev,
          static_cast<std::uint32_t>(status.st_mode & 07777),
          static_cast<std::uint32_t>(status.st_uid),
          static_cast<std::uint32_t>(status.st_gid)};
}

// For calls that return 0 on success. The argument is the call itself, evaluated just before errno
// is read.
Result<int> done(int returned) {
  if (returned != 0) return failed<int>();
  return {0};
}

}  // namespace

Result<int> File::close() {
  // The FileIo is moved out before it is closed, so the File already counts as closed whatever the
  // result: the destructor will not close it again, and a second close() is a harmless success.
  const std::unique_ptr<FileIo> open = std::move(open_);
  if (!open) return {};
  return open->close();
}

Result<std::size_t> File::read(std::span<unsigned char> into) {
  // A File that is closed, moved from or default-made has no FileIo to call, so this test comes
  // first here and in the calls below.
  if (!open_) return {0, EBADF};
  return open_->read(into);
}

Result<std::size_t> File::readAt(std::span<unsigned char> into, std::int64_t offset) {
  if (!open_) return {0, EBADF};
  return open_->readAt(into, offset);
}

Result<std::size_t> File::write(std::span<const unsigned char> bytes) {
  if (!open_) return {0, EBADF};
  return open_->write(bytes);
}

Result<int> File::sync() {
  if (!open_) return {0, EBADF};
  return open_->sync();
}

Result<int> File::syncFileSystem() {
  if (!open_) return {0, EBADF};
  return open_->syncFileSystem();
}

Result<int> File::truncate(std::int64_t length) {
  if (!open_) return {0, EBADF};
  return open_->truncate(length);
}

Result<int> File::setPermissions(unsigned permissions) {
  if (!open_) return {0, EBADF};
  return open_->setPermissions(permissions);
}

Result<int> File::setOwner(std::uint32_t owner, std::uint32_t group) {
  if (!open_) return {0, EBADF};
  return open_->setOwner(owner, group);
}

Result<FileStatus> File::status() {
  if (!open_) return {{}, EBADF};
  return open_->status();
}

void SharedMemory::release() {
  // Both fields are emptied before the memory is given back, so a second release, or one on a
  // moved-from object, does nothing. The bytes return to the Env the object was built with.
  Env* env = std::exchange(env_, nullptr);
  const std::span<unsigned char> bytes = std::exchange(bytes_, {});
  if (env != nullptr && !bytes.empty()) env->unmapShared(bytes);
}

Result<int> SystemEnv::keepStandardDescriptorsOpen() {
  // One call tells which of the three are closed: poll marks them POLLNVAL.
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  // No events are asked for and the timeout is 0, so this returns at once; POLLNVAL is reported
  // without being asked for.
  if (retryInterrupted([&] { return ::poll(standard, 3, 0); }) < 0) return failed<int>();
  // Going upward matters. With 0 and 2 closed, the first open lands on 0, and the next finds 0 and
  // 1 taken and lands on 2.
  for (const pollfd& slot : standard) {
    if ((slot.revents & POLLNVAL) == 0) continue;
    // The lowest free descriptor is the closed one: open lands right on it.
    const int opened = openDescriptor("/dev/null", O_RDWR);
    if (opened < 0) return failed<int>();
    if (opened != slot.fd) {
      ::dup2(opened, slot.fd);
      ::close(opened);
    }
  }
  return {0};
}

Result<File> SystemEnv::openForReading(const char* name) {
  // The flag stays on the descriptor after the open, so reading an empty pipe that still has a
  // writer gives EAGAIN rather than waiting.
  return openWith(name, O_RDONLY | O_NONBLOCK);
}

Result<File> SystemEnv::openWaiting(const char* name) {
  // O_NOCTTY keeps a terminal opened by name from becoming the controlling terminal of the
  // process.
  return openWith(name, O_RDONLY | O_NOCTTY);
}

Result<File> SystemEnv::createExclusive(const char* name) {
  // The umask trims the mode: 0666 under a umask of 022 makes a file with 0644.
  return openWith(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

Result<File> SystemEnv::openForWriting(const char* name) {
  // Without O_TRUNC, old bytes past the end of what is written remain until truncate() cuts them
  // off.
  return openWith(name, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
}

Result<File> SystemEnv::openTerminalForWriting() {
  return openWith("/dev/tty", O_WRONLY | O_NOCTTY);
}

Result<int> SystemEnv::unlink(const char* name) {
  if (::unlink(name) != 0) return failed<int>();
  return {0};
}

Result<int> SystemEnv::rename(const char* from, const char* to, bool replace) {
  if (replace) {
    if (::rename(from, to) != 0) return failed<int>();
    return {0};
  }
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return {0};
  // Only these two mean that the flag itself is not supported. Anything else, EEXIST included, is
  // the real answer and must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS) return failed<int>();
  // A file system without the flag: a second name that cannot replace one, then the first
  // name removed.
  if (::link(from, to) != 0) return failed<int>();
  (void)::unlink(from);
  return {0};
}

// ENOSYS is reported as EINVAL, so a caller has a single errno to test for "no exchange here";
// other errors pass through unchanged.
Result<int> SystemEnv::exchange(const char* first, const char* second) {
  if (::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0) return {0};
  // A kernel without renameat2 cannot exchange either.
  return {0, errno == ENOSYS ? EINVAL : errno};
}

Result<int> SystemEnv::link(const char* existing, const char* name) {
  return done(::linkat(AT_FDCWD, existing, AT_FDCWD, name, 0));
}

bool SystemEnv::currentDirectoryGone() {
  char path[PATH_MAX];
  // Other failures of getcwd, such as a path too long for the buffer, do not count as a missing
  // directory.
  return ::getcwd(path, sizeof path) == nullptr && errno == ENOENT;
}

// Whether open files can be named through /proc/self/fd: asked once, as no run mounts it.
bool openFilesNamed() {
  static const bool named = ::access("/proc/self/fd", X_OK) == 0;
  return named;
}

Result<File> SystemEnv::createUnnamed(const char* directory) {
  // A file that could not be named later would be written for nothing.
  if (!openFilesNamed()) return {{}, EOPNOTSUPP};
  // O_EXCL must stay out of these flags: together with O_TMPFILE it would forbid giving the file a
  // name later, and linkUnnamed would fail.
  return openWith(directory, O_WRONLY | O_TMPFILE, 0666);
}

Result<int> SystemEnv::linkUnnamed(File& file, const char* name) {
  // Through /proc: linkat with AT_EMPTY_PATH would need a privilege.
  const std::string path = "/proc/self/fd/" + std::to_string(file.number());
  // The /proc entry is a symbolic link to the open file, for example /proc/self/fd/7.
  // AT_SYMLINK_FOLLOW links the file behind it; without the flag, the link would be made to the
  // entry itself. A closed File has number -1, for which there is no entry, so the call fails.
  return done(::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW));
}

Result<int> SystemEnv::mayWrite(const char* name) {
  // faccessat goes by the real ids unless AT_EACCESS is given. The answer holds for this moment
  // only, so a later open can still be refused.
  return done(::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS));
}

Result<int> SystemEnv::mayUseDirectory(const char* directory, bool create) {
  // Making a name needs both write and search permission on the directory, while reaching one
  // needs search alone. Permission to list the directory is not asked.
  return done(::faccessat(AT_FDCWD, directory, create ? W_OK | X_OK : X_OK, AT_EACCESS));
}

Result<std::vector<std::string>> Env::namesIn(const char* directory) {
  std::vector<std::string> names;
  // Goes through the virtual eachNameIn, so an Env that overrides it changes this too. Names read
  // before a failure are returned beside the error.
  const Result<int> read =
      eachNameIn(directory, [&](std::string_view name) { names.emplace_back(name); });
  return {std::move(names), read.error};
}

Result<int> SystemEnv::eachNameIn(const char* directory,
                                  const std::function<void(std::string_view)>& each) {
  // getdents64 into a page of the stack rather than readdir: opendir's 32 KiB buffer would be
  // touched whole by a directory of a thousand listings.
  const int listed = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return failed<int>();
  // Each record begins with 64-bit fields and the kernel pads records to 8 bytes, so the alignment
  // of the buffer makes the cast below valid for every record.
  alignas(8) char entries[4096];
  int error = 0;
  for (;;) {
    const ssize_t count = ::getdents64(listed, entries, sizeof entries);
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 marks the end of the directory, and a negative one a failure, whose errno is
    // saved before the close can change it.
    if (count <= 0) {
      if (count < 0) error = errno;
      break;
    }
    // Records vary in length, and d_reclen leads to the next: lengths of 24 and 32 put them at 0
    // and 24, and the loop ends at 56, the count.
    for (ssize_t at = 0; at < count;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      const std::string_view name = entry->d_name;
      // The view points into the buffer, which the next getdents64 overwrites, so a callback that
      // keeps a name must copy it, as namesIn does.
      if (name != "." && name != "..") each(name);
      at += entry->d_reclen;
    }
  }
  ::close(listed);
  return {error == 0 ? 0 : -1, error};
}

Result<FileStatus> SystemFile::status() {
  struct stat status {};
  if (::fstat(number_, &status) != 0) return failed<FileStatus>();
  return {statusOf(status)};
}

Result<FileStatus> SystemEnv::linkStatus(const char* name) {
  struct stat status {};
  if (::lstat(name, &status) != 0) return failed<FileStatus>();
  return {statusOf(status)};
}

Result<File> SystemEnv::lockDirectory(const char* name) {
  Result<File> opened = openWith(name, O_RDONLY | O_DIRECTORY);
  if (!opened.ok()) return opened;
  // The lock belongs to the open file, so the caller must hold on to the returned File for as long
  // as it needs the lock.
  if (retryInterrupted([&] { return ::flock(opened.value.number(), LOCK_EX | LOCK_NB); }) != 0) {
    // Saved first, since the close may set errno itself.
    const int error = errno;
    (void)opened.value.close();
    return {{}, error};
  }
  return opened;
}

Result<int> SystemFile::truncate(std::int64_t length) {
  // A length beyond the present end extends the file with zero bytes.
  if (retryInterrupted([&] { return ::ftruncate(number_, length); }) != 0) return failed<int>();
  return {0};
}

Result<int> SystemFile::sync() {
  if (retryInterrupted([&] { return ::fsync(number_); }) != 0) return failed<int>();
  return {0};
}

Result<int> SystemFile::syncFileSystem() {
  return done(retryInterrupted([&] { return ::syncfs(number_); }));
}

Result<int> SystemFile::setPermissions(unsigned permissions) {
  return done(retryInterrupted([&] { return ::fchmod(number_, permissions); }));
}

Result<int> SystemFile::setOwner(std::uint32_t owner, std::uint32_t group) {
  // Changing the owner can clear the set-user-ID and set-group-ID bits of an executable, so
  // permissions that include them have to be set after this.
  return done(retryInterrupted([&] { return ::fchown(number_, owner, group); }));
}

Result<std::size_t> SystemFile::readAt(std::span<unsigned char> into, std::int64_t offset) {
  // pread leaves the file's own position where it was, so this can be mixed with read(). It does
  // not wait on EAGAIN as read() does.
  return countOf(
      retryInterrupted([&] { return ::pread(number_, into.data(), into.size(), offset); }));
}

Result<std::size_t> SystemFile::read(std::span<unsigned char> into) {
  for (;;) {
    const ssize_t n = retryInterrupted([&] { return ::read(number_, into.data(), into.size()); });
    // The count is tested first because errno means something only after a failure. After a
    // successful wait the loop reads again; otherwise countOf turns the count, or the errno still
    // in place, into the result.
    if (n >= 0 || !waitedForInherited(number_, POLLIN)) return countOf(n);
  }
}

Result<std::size_t> SystemFile::write(std::span<const unsigned char> bytes) {
  for (;;) {
    const ssize_t n =
        retryInterrupted([&] { return ::write(number_, bytes.data(), bytes.size()); });
    if (n >= 0 || !waitedForInherited(number_, POLLOUT)) return countOf(n);
  }
}

Result<int> SystemFile::close() {
  // The standard three come here unowned and stay open. For an owned one, number_ becomes -1 as it
  // is closed, so the object cannot later close a number that the system has given to another
  // file.
  if (!owned_) return {0};
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (::close(std::exchange(number_, -1)) != 0 && errno != EINTR) return failed<int>();
  return {0};
}

bool SystemFile::isCharacterDevice() {
  struct stat status {};
  return ::fstat(number_, &status) == 0 && S_ISCHR(status.st_mode);
}

bool SystemEnv::isTerminal(Standard file) {
  return ::isatty(numberOf(file)) == 1;
}

Result<termios> SystemEnv::terminalAttributes(Standard file) {
  termios attributes{};
  if (retryInterrupted([&] { return ::tcgetattr(numberOf(file), &attributes); }) != 0) {
    return failed<termios>();
  }
  return {attributes};
}

Result<int> SystemEnv::setTerminalAttributes(Standard file, const termios& attributes) {
  // TCSADRAIN: keys typed ahead are answers too, and must survive a change of mode.
  if (retryInterrupted([&] { return ::tcsetattr(numberOf(file), TCSADRAIN, &attributes); }) != 0) {
    return failed<int>();
  }
  return {0};
}

void SystemEnv::discardTerminalInput(Standard file) {
  ::tcflush(numberOf(file), TCIFLUSH);
}

Result<std::uint64_t> SystemFile::terminalDevice() {
  // The kernel's own encoding of the number, which splits as st_rdev's does.
  unsigned int device = 0;
  if (::ioctl(number_, TIOCGDEV, &device) != 0) return failed<std::uint64_t>();
  // The major number sits in bits 8 to 19; the minor is split between bits 0 to 7 and 20 to 31.
  // For 0x0010882C, the major is 0x088, or 136, and the minor is 0x2C with 0x100 from the upper
  // part, or 300.
  return {makedev((device >> 8) & 0xFFFU, (device & 0xFFU) | ((device >> 12) & 0xFFF00U))};
}

Result<bool> SystemFile::waitReadable(int timeoutMs) {
  pollfd watched{number_, POLLIN, 0};
  // A signal ends the wait early: the caller, who keeps the deadline, waits again.
  const int ready = ::poll(&watched, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return {false};
  if (ready < 0) return failed<bool>();
  // A hang-up or an error counts as readable as well, since poll reports both unasked; the read
  // that follows shows which it was.
  return {ready > 0};
}

int SystemFile::terminalColumns() {
  winsize size{};
  if (::ioctl(number_, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::size_t SystemEnv::bytesWaiting(Standard file) {
  int count = 0;
  if (::ioctl(numberOf(file), FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

Result<bool> SystemEnv::inForeground(Standard file) {
  const pid_t owner = ::tcgetpgrp(numberOf(file));
  if (owner < 0) return failed<bool>();
  return {owner == ::getpgrp()};
}

bool SystemEnv::waitReadable(Standard file, int timeoutMs) {
  pollfd watched{numberOf(file), POLLIN, 0};
  // Unlike SystemFile::waitReadable, this waits on after a signal. False stands for a failed poll
  // as well as for a timeout.
  return retryInterrupted([&] { return ::poll(&watched, 1, timeoutMs); }) > 0;
}

Wait SystemEnv::waitForInput(Standard file, int timeoutMs, const sigset_t* signalMask) {
  pollfd watched{numberOf(file), POLLIN, 0};
  if (signalMask == nullptr) {
    // Without a mask, a signal restarts the wait, so Woken is not returned here. A failed poll
    // counts as Ready.
    return retryInterrupted([&] { return ::poll(&watched, 1, timeoutMs); }) == 0 ? Wait::TimedOut
                                                                                 : Wait::Ready;
  }
  // 1500 ms becomes 1 s and 500,000,000 ns. A negative timeout makes this value useless, and ppoll
  // is then given a null pointer, which means no limit.
  timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  // The held signals come through only in here, atomically with the start of the wait.
  const int ready = ::ppoll(&watched, 1, timeoutMs < 0 ? nullptr : &limit, signalMask);
  if (ready < 0 && errno == EINTR) return Wait::Woken;
  if (ready == 0) return Wait::TimedOut;
  return Wait::Ready;  // also when ppoll fails: the read will tell why
}

std::string SystemEnv::characterSet() {
  // Has to come before nl_langinfo, which reports on the locale in force: a program starts in the
  // "C" locale until setlocale adopts the environment's.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return {};
  return nl_langinfo(CODESET);
}

Result<sigset_t> SystemEnv::holdSignals(std::span<const int> signals) {
  sigset_t held{};
  (void)sigemptyset(&held);
  for (int signal : signals) (void)sigaddset(&held, signal);
  sigset_t before{};
  // SIG_BLOCK adds to the signals already blocked, and `before` receives the whole earlier mask,
  // ready for waitForInput or setSignalMask.
  if (::sigprocmask(SIG_BLOCK, &held, &before) != 0) return failed<sigset_t>();
  return {before};
}

Result<struct sigaction> SystemEnv::setSignalHandler(int signal, SignalHandler handler) {
  struct sigaction wanted {};
  // The flags stay 0, so without SA_RESTART a blocking call that the signal interrupts fails with
  // EINTR, which retryInterrupted repeats where it is used.
  wanted.sa_handler = handler;
  sigemptyset(&wanted.sa_mask);
  struct sigaction found {};
  if (::sigaction(signal, &wanted, &found) != 0) return failed<struct sigaction>();
  // The whole structure is returned, flags and mask included, so that restoreSignalAction can put
  // back exactly what was found.
  return {found};
}

Result<int> SystemEnv::restoreSignalAction(int signal, const struct sigaction& action) {
  if (::sigaction(signal, &action, nullptr) != 0) return failed<int>();
  return {0};
}

Result<int> SystemEnv::setSignalMask(const sigset_t& mask) {
  // SIG_SETMASK replaces the mask where holdSignals added to it. A pending signal that the new
  // mask lets through is delivered at once.
  return done(::sigprocmask(SIG_SETMASK, &mask, nullptr));
}

void SystemEnv::sleepMilliseconds(int ms) {
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep writes the time remaining into `left`, so a signal does not lengthen the total: 500
  // ms interrupted after 200 continues with about 300.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::int64_t SystemEnv::monotonicMilliseconds() {
  timespec now{};
  (void)::clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before the multiplication, so the product is a 64-bit one. 12 s and 345,678,901 ns
  // give 12345.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int SystemEnv::processId() {
  return static_cast<int>(::getpid());
}

Result<std::string> SystemEnv::executablePath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length < 0) return failed<std::string>();
  // readlink cuts a long path without an error and adds no terminator. A completely filled buffer
  // may therefore hold a shortened path and is refused; the length is passed to the string for the
  // same reason.
  if (static_cast<std::size_t>(length) >= sizeof path) return {{}, ENAMETOOLONG};
  return {std::string(path, static_cast<std::size_t>(length))};
}

Result<std::string> SystemEnv::startedAs() {
  // getauxval returns the address as an integer, or 0 when the entry is missing. A relative name
  // is resolved by realpath against the current directory, so this must be asked before the
  // process changes directory.
  const auto* given = std::bit_cast<const char*>(::getauxval(AT_EXECFN));
  if (given == nullptr) return {{}, ENOENT};
  char path[PATH_MAX];
  if (::realpath(given, path) == nullptr) return failed<std::string>();
  return {std::string(path)};
}

Result<std::uint64_t> SystemEnv::raiseStackLimit(std::uint64_t bytes) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0) return failed<std::uint64_t>();
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes) {
    // With a soft limit of 8 MiB and 64 MiB wanted, an unlimited hard limit gives 64, while a hard
    // limit of 32 MiB gives 32. The second is no error, so the caller has to look at the value
    // returned.
    const rlim_t wanted =
        limit.rlim_max == RLIM_INFINITY ? bytes : std::min<rlim_t>(bytes, limit.rlim_max);
    if (wanted > limit.rlim_cur) {
      limit.rlim_cur = wanted;
      if (::setrlimit(RLIMIT_STACK, &limit) != 0) return failed<std::uint64_t>();
    }
  }
  return {limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX
                                          : static_cast<std::uint64_t>(limit.rlim_cur)};
}

FileIo& SystemEnv::standard(Standard which) {
  // The reference points into this Env and is valid only as long as the Env exists.
  return standard_[numberOf(which)];
}

LoadedSymbol SystemEnv::loadSymbol(const char* path, const char* symbol) {
  // Kept loaded for the life of the process: what it hands out is used until the end.
  void* library = ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  // Run right after the failure, since dlerror describes the latest one. The text is copied
  // because a later loader call may overwrite it. A symbol found at a null address leaves no
  // message, which the default text covers.
  const auto reason = [] {
    const char* text = ::dlerror();
    return std::string(text != nullptr ? text : "the loader gave no reason");
  };
  if (library == nullptr) return {nullptr, reason()};
  void* address = ::dlsym(library, symbol);
  if (address == nullptr) return {nullptr, reason()};
  return {address, {}};
}

int SystemEnv::userId() {
  return static_cast<int>(::getuid());
}

Result<SharedMemory> SystemEnv::mapShared(std::size_t size) {
  // MAP_SHARED lets a forked child and its parent see each other's writes; a private mapping would
  // split at the first write. A size of 0 is refused with EINVAL.
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return failed<SharedMemory>();
  return {SharedMemory(*this, std::span(static_cast<unsigned char*>(mapped), size))};
}

void SystemEnv::unmapShared(std::span<unsigned char> bytes) {
  (void)::munmap(bytes.data(), bytes.size());
}

Result<std::array<File, 2>> SystemEnv::makePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failed<std::array<File, 2>>();
  std::array<File, 2> files;
  try {
    files[0] = File(std::make_unique<SystemFile>(ends[0], true));
    // The first File now owns this end. Should the next allocation throw, -1 keeps the handler
    // from closing it a second time, and the array's destructor closes it instead.
    ends[0] = -1;
    files[1] = File(std::make_unique<SystemFile>(ends[1], true));
  } catch (...) {
    // No descriptor is lost to a failing allocation.
    if (ends[0] >= 0) (void)::close(ends[0]);
    (void)::close(ends[1]);
    throw;
  }
  return {std::move(files)};
}

Result<int> SystemEnv::startChild() {
  // The child gets copies of the open descriptors and of unwritten stdio buffers. It should leave
  // through endChild, whose _exit does not flush those buffers a second time.
  const pid_t child = ::fork();
  if (child < 0) return failed<int>();
  return {static_cast<int>(child)};
}

Result<ChildEnd> SystemEnv::waitChild(int child) {
  int status = 0;
  if (retryInterrupted([&] { return ::waitpid(child, &status, 0); }) < 0) {
    return failed<ChildEnd>();
  }
  // The exit status is valid only for a child that exited, so the signal is checked first. SIGKILL
  // gives {0, 9}, and exit(3) gives {3, 0}.
  if (WIFSIGNALED(status)) return {{0, WTERMSIG(status)}};
  return {{WEXITSTATUS(status), 0}};
}

Result<int> SystemEnv::killChild(int child) {
  // The killed child still has to be collected with waitChild. Its id must not be used after that,
  // as the system may give it to another process.
  if (::kill(child, SIGKILL) != 0) return failed<int>();
  return {0};
}

void SystemEnv::endChild(int status) {
  ::_exit(status);
}

Result<std::vector<File>> SystemEnv::keepOnly(std::span<const int> numbers) {
  constexpr int kFirst = 3;
  // With numbers {5, 3}, `past` is 5. The copies might land on 6 and 7, then go to 3 and 4, and
  // everything from 5 up is closed. Moving 5 straight to 3 would have destroyed the old 3 before
  // its turn. An empty list gives 3, so everything above 2 is closed.
  const int past = kFirst + static_cast<int>(numbers.size());
  // Each lifted above every number they take first, so that none lands on another before that
  // one has moved.
  std::vector<int> lifted;
  lifted.reserve(numbers.size());
  for (const int number : numbers) {
    const int up = ::fcntl(number, F_DUPFD_CLOEXEC, past);
    if (up < 0) return failed<std::vector<File>>();
    lifted.push_back(up);
  }
  for (std::size_t i = 0; i < lifted.size(); ++i) {
    // The source is at least `past` and the target below it, so the two never coincide, which dup3
    // would refuse. Close-on-exec is asked for again because a duplicate does not inherit it.
    if (::dup3(lifted[i], kFirst + static_cast<int>(i), O_CLOEXEC) < 0) {
      return failed<std::vector<File>>();
    }
  }
  // Comes after the moves because it closes the lifted copies as well as the originals from `past`
  // up.
  if (!closeFrom(static_cast<unsigned>(past))) return failed<std::vector<File>>();
  std::vector<File> kept;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    kept.emplace_back(std::make_unique<SystemFile>(kFirst + static_cast<int>(i), true));
  }
  return {std::move(kept)};
}

}  // namespace tonerom::os
