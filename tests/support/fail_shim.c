// Preloaded into tonerom by the fault tests: makes chosen libc calls fail, so that the tool
// meets the refusals of a failing disk or device for real.
//
//   TONEROM_FAIL=call:nth:errno[:match][,...]
//     call   open (also open64, openat, openat64), read, pread (also pread64), write, close
//     nth    the call that fails, counting only the calls of that kind that match (from 1)
//     errno  a name such as EIO or ENOSPC, or SHORT: a read or write that moves only half
//            of what was asked for, for real; or, for a write, SIGINT, SIGTERM, SIGHUP,
//            SIGPIPE, SIGKILL or SIGRTMAX:
//            that signal comes to the process right at that call
//     match  fd=N, or a part of the path the file was opened by ("(unnamed)" for a file opened
//            with O_TMPFILE); empty: every call
//   A failing close releases the descriptor as Linux does, and then reports the error.
//
//   TONEROM_FAIL_LOG=path  gets one line for every rule that made its call fail, so that a test
//     can tell a fault that never happened from one the tool took in its stride.
//
//   TONEROM_FAIL_NOFILE=N  lowers RLIMIT_NOFILE to N at the program's first open: a limit set
//     before exec would stop the dynamic loader, and one set in a constructor could keep the
//     libraries loaded with it from starting up.
#define _GNU_SOURCE  // NOLINT(bugprone-reserved-identifier): glibc's switch for RTLD_NEXT
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

enum Call { kOpen, kRead, kPread, kWrite, kClose, kCalls };

#define kMaxRules 8
#define kMaxFds 256
#define kPathSize 256
#define kShort (-1)
// A signal in place of an errno: kSignal - signal number.
#define kSignal (-100)

struct Rule {
  enum Call call;
  long nth;
  int error;    // kShort for a short transfer
  int matchFd;  // -1: match by path
  char matchPath[kPathSize];
  long seen;
};

static struct Rule rules[kMaxRules];
static int ruleCount = -1;  // -1 until the configuration has been read
static char paths[kMaxFds][kPathSize];

static const struct {
  const char* name;
  int value;
} kErrors[] = {
    {"EIO", EIO},
    {"ENOSPC", ENOSPC},
    {"EDQUOT", EDQUOT},
    {"EFBIG", EFBIG},
    {"EROFS", EROFS},
    {"ENXIO", ENXIO},
    {"ENODEV", ENODEV},
    {"ENOMEM", ENOMEM},
    {"EINTR", EINTR},
    {"EINVAL", EINVAL},
    {"EAGAIN", EAGAIN},
    {"EACCES", EACCES},
    {"EPERM", EPERM},
    {"EMFILE", EMFILE},
    {"ENFILE", ENFILE},
    {"ETXTBSY", ETXTBSY},
    {"EBUSY", EBUSY},
    {"EBADF", EBADF},
    {"ENOMEDIUM", ENOMEDIUM},
    {"ENOENT", ENOENT},
    {"ENOTDIR", ENOTDIR},
    {"ELOOP", ELOOP},
    {"EISDIR", EISDIR},
    {"EMEDIUMTYPE", EMEDIUMTYPE},
    {"ESPIPE", ESPIPE},
    {"EDEADLK", EDEADLK},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"SHORT", kShort},
    {"SIGINT", kSignal - SIGINT},
    {"SIGTERM", kSignal - SIGTERM},
    {"SIGHUP", kSignal - SIGHUP},
    {"SIGPIPE", kSignal - SIGPIPE},
    {"SIGKILL", kSignal - SIGKILL},
    {"SIGRTMAX", kSignal - __SIGRTMAX},  // the last real-time signal: a constant, unlike SIGRTMAX
};

static const char* const kCallNames[kCalls] = {"open", "read", "pread", "write", "close"};

static int parseRule(char* text, struct Rule* rule) {
  char* fields[4] = {0};
  int n = 0;
  for (char* field = strtok(text, ":"); field && n < 4; field = strtok(NULL, ":")) {
    fields[n++] = field;
  }
  if (n < 3) return 0;
  int call = 0;
  while (call < kCalls && strcmp(fields[0], kCallNames[call]) != 0) ++call;
  if (call == kCalls) return 0;
  rule->call = (enum Call)call;
  rule->nth = strtol(fields[1], NULL, 10);
  size_t e = 0;
  while (e < sizeof kErrors / sizeof kErrors[0] && strcmp(fields[2], kErrors[e].name) != 0) ++e;
  if (e == sizeof kErrors / sizeof kErrors[0]) return 0;
  rule->error = kErrors[e].value;
  rule->matchFd = -1;
  rule->matchPath[0] = '\0';
  if (n == 4 && strncmp(fields[3], "fd=", 3) == 0) {
    rule->matchFd = (int)strtol(fields[3] + 3, NULL, 10);
  } else if (n == 4) {
    strncpy(rule->matchPath, fields[3], kPathSize - 1);
    rule->matchPath[kPathSize - 1] = '\0';
  }
  rule->seen = 0;
  return 1;
}

static void configure(void) {
  if (ruleCount >= 0) return;
  ruleCount = 0;
  const char* setting = getenv("TONEROM_FAIL");
  if (setting == NULL) return;
  char copy[1024];
  strncpy(copy, setting, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  // Split on ',' first: strtok inside parseRule must not lose our place.
  char* items[kMaxRules];
  int count = 0;
  for (char* item = copy; item && count < kMaxRules;) {
    char* comma = strchr(item, ',');
    if (comma) *comma = '\0';
    items[count++] = item;
    item = comma ? comma + 1 : NULL;
  }
  for (int i = 0; i < count; ++i) {
    if (parseRule(items[i], &rules[ruleCount])) ++ruleCount;
  }
}

static void lowerFileLimitOnce(void) {
  static int done = 0;
  if (done) return;
  done = 1;
  const char* setting = getenv("TONEROM_FAIL_NOFILE");
  if (setting == NULL) return;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = (rlim_t)strtol(setting, NULL, 10);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// dlsym hands back an object pointer; ISO C has no cast from it to a function pointer.
#define REAL(pointer, name)                   \
  do {                                        \
    void* found = dlsym(RTLD_NEXT, name);     \
    memcpy(&(pointer), &found, sizeof found); \
  } while (0)

static void noteFired(const struct Rule* rule, int fd, const char* path) {
  const char* log = getenv("TONEROM_FAIL_LOG");
  if (log == NULL) return;
  int (*realOpen)(const char*, int, ...) = NULL;
  ssize_t (*realWrite)(int, const void*, size_t) = NULL;
  int (*realClose)(int) = NULL;
  REAL(realOpen, "open");
  REAL(realWrite, "write");
  REAL(realClose, "close");
  char line[kPathSize + 64];
  int length = snprintf(line, sizeof line, "%s fd=%d %s\n", kCallNames[rule->call], fd, path);
  int out = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return;
  if (length > 0) realWrite(out, line, (size_t)length);
  realClose(out);
}

static const char* pathOf(int fd) {
  return fd >= 0 && fd < kMaxFds ? paths[fd] : "";
}

// The rule that makes this call fail, counting the call against every rule it matches.
static struct Rule* failingRule(enum Call call, int fd, const char* path) {
  configure();
  struct Rule* chosen = NULL;
  for (int i = 0; i < ruleCount; ++i) {
    struct Rule* rule = &rules[i];
    if (rule->call != call) continue;
    if (rule->matchFd >= 0 && rule->matchFd != fd) continue;
    if (rule->matchFd < 0 && rule->matchPath[0] && !strstr(path, rule->matchPath)) continue;
    if (++rule->seen == rule->nth && chosen == NULL) chosen = rule;
  }
  if (chosen) {
    // The log's own calls must not count, nor disturb what the tool sees.
    const int saved = errno;
    noteFired(chosen, fd, path);
    errno = saved;
  }
  return chosen;
}

static void remember(int fd, const char* path) {
  if (fd < 0 || fd >= kMaxFds) return;
  strncpy(paths[fd], path, kPathSize - 1);
  paths[fd][kPathSize - 1] = '\0';
}

// True, with errno set, when this open is to fail.
static int refuseOpen(const char* path) {
  lowerFileLimitOnce();
  struct Rule* rule = failingRule(kOpen, -1, path);
  if (rule == NULL || rule->error == kShort) return 0;
  errno = rule->error;
  return 1;
}

// A file without a name is told by that.
static const char* pathOrUnnamed(const char* path, int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE ? "(unnamed)" : path;
}

static mode_t modeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

#define OPEN_AT_CWD(name)                                  \
  int name(const char* path, int flags, ...) {             \
    va_list arguments;                                     \
    va_start(arguments, flags);                            \
    mode_t mode = modeArgument(flags, arguments);          \
    va_end(arguments);                                     \
    if (refuseOpen(pathOrUnnamed(path, flags))) return -1; \
    int (*real)(const char*, int, ...);                    \
    REAL(real, #name);                                     \
    int fd = real(path, flags, mode);                      \
    remember(fd, pathOrUnnamed(path, flags));              \
    return fd;                                             \
  }

#define OPEN_AT_DIRECTORY(name)                            \
  int name(int dirfd, const char* path, int flags, ...) {  \
    va_list arguments;                                     \
    va_start(arguments, flags);                            \
    mode_t mode = modeArgument(flags, arguments);          \
    va_end(arguments);                                     \
    if (refuseOpen(pathOrUnnamed(path, flags))) return -1; \
    int (*real)(int, const char*, int, ...);               \
    REAL(real, #name);                                     \
    int fd = real(dirfd, path, flags, mode);               \
    remember(fd, pathOrUnnamed(path, flags));              \
    return fd;                                             \
  }

OPEN_AT_CWD(open)
OPEN_AT_CWD(open64)
OPEN_AT_DIRECTORY(openat)
OPEN_AT_DIRECTORY(openat64)

ssize_t read(int fd, void* into, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  if (!real) REAL(real, "read");
  struct Rule* rule = failingRule(kRead, fd, pathOf(fd));
  if (rule && rule->error == kShort) return real(fd, into, count / 2);
  if (rule) {
    errno = rule->error;
    return -1;
  }
  return real(fd, into, count);
}

static ssize_t preadVia(const char* name, int fd, void* into, size_t count, off64_t offset) {
  ssize_t (*real)(int, void*, size_t, off64_t) = NULL;
  REAL(real, name);
  struct Rule* rule = failingRule(kPread, fd, pathOf(fd));
  if (rule && rule->error == kShort) return real(fd, into, count / 2, offset);
  if (rule) {
    errno = rule->error;
    return -1;
  }
  return real(fd, into, count, offset);
}

ssize_t pread(int fd, void* into, size_t count, off_t offset) {
  return preadVia("pread", fd, into, count, offset);
}

ssize_t pread64(int fd, void* into, size_t count, off64_t offset) {
  return preadVia("pread64", fd, into, count, offset);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) REAL(real, "write");
  struct Rule* rule = failingRule(kWrite, fd, pathOf(fd));
  if (rule && rule->error == kShort) return real(fd, bytes, count / 2);
  if (rule && rule->error <= kSignal) {
    raise(kSignal - rule->error);
    return real(fd, bytes, count);
  }
  if (rule) {
    errno = rule->error;
    return -1;
  }
  return real(fd, bytes, count);
}

int close(int fd) {
  static int (*real)(int);
  if (!real) REAL(real, "close");
  struct Rule* rule = failingRule(kClose, fd, pathOf(fd));
  if (fd >= 0 && fd < kMaxFds) paths[fd][0] = '\0';
  int result = real(fd);
  if (rule && rule->error != kShort) {
    errno = rule->error;
    return -1;
  }
  return result;
}
