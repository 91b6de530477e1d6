#include "prepare/sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define TONEROM_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TONEROM_SHADOW_MEMORY 1
#endif
#endif

namespace tonerom::prepare {
namespace {

// Far more than any sound the tool keeps needs, far less than a machine has.
constexpr rlim_t kMemoryBytes = rlim_t{1} << 30;
constexpr rlim_t kCpuSeconds = 60;

// Never raises a limit the user set.
bool lowerLimit(int resource, rlim_t most, rlim_t hardMost) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) return false;
  limit.rlim_max = std::min(limit.rlim_max, hardMost);
  limit.rlim_cur = std::min({limit.rlim_cur, most, limit.rlim_max});
  return ::setrlimit(resource, &limit) == 0;
}

// The decoder libraries' own messages never reach the user raw.
bool quietStandardError(int source) {
  if (source == STDERR_FILENO) return true;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return false;
  const bool moved = ::dup2(null, STDERR_FILENO) == STDERR_FILENO;
  (void)::close(null);
  return moved;
}

bool closeRange(unsigned first, unsigned last) {
  if (first > last) return true;
  if (::close_range(first, last, 0) == 0) return true;
  if (errno != ENOSYS) return false;
  // An older kernel: one at a time, up to the highest a descriptor can have.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  const auto end = static_cast<unsigned>(std::min<rlim_t>(files.rlim_cur, last));
  for (unsigned fd = first; fd <= end && fd != UINT_MAX; ++fd) (void)::close(static_cast<int>(fd));
  return true;
}

bool closeAllBut(int source, int notice) {
  // A notice of none keeps the source twice over.
  std::array<unsigned, 3> kept{static_cast<unsigned>(source),
                               static_cast<unsigned>(notice < 0 ? source : notice), STDERR_FILENO};
  std::sort(kept.begin(), kept.end());
  unsigned next = 0;
  for (const unsigned fd : kept) {
    if (fd > next && !closeRange(next, fd - 1)) return false;
    next = std::max(next, fd + 1);
  }
  return closeRange(next, UINT_MAX);
}

class Filter {
 public:
  Filter() : filter_(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;
  ~Filter() {
    if (filter_ != nullptr) seccomp_release(filter_);
  }

  bool made() const { return filter_ != nullptr && ok_; }

  void allow(int call) { add(SCMP_ACT_ALLOW, call, 0, nullptr); }
  void allowOn(int call, unsigned descriptor) {
    const scmp_arg_cmp first = SCMP_A0(SCMP_CMP_EQ, descriptor);
    add(SCMP_ACT_ALLOW, call, 1, &first);
  }
  void refuse(int call, int error) {
    add(SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error)), call, 0, nullptr);
  }

  bool load() { return made() && seccomp_load(filter_) == 0; }

 private:
  void add(std::uint32_t action, int call, unsigned count, const scmp_arg_cmp* arguments) {
    if (filter_ == nullptr || !ok_) return;
    ok_ = seccomp_rule_add_array(filter_, action, call, count, arguments) == 0;
  }

  scmp_filter_ctx filter_;
  bool ok_ = true;
};

bool enterFilter(int source, int notice) {
  Filter filter;
  const auto from = static_cast<unsigned>(source);
  // Reading the source, wherever it stands; the library closes it itself when it gives up.
  for (const int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv),
                         SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(close)}) {
    filter.allowOn(call, from);
  }
  // The libraries' messages, which land on /dev/null, and the word that the outcome is done.
  filter.allowOn(SCMP_SYS(write), STDERR_FILENO);
  filter.allowOn(SCMP_SYS(writev), STDERR_FILENO);
  if (notice >= 0 && notice != STDERR_FILENO) {
    filter.allowOn(SCMP_SYS(write), static_cast<unsigned>(notice));
  }
  // Memory, the locks of the C++ runtime, and what the C library's qsort asks.
  for (const int call : {SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap),
                         SCMP_SYS(mprotect), SCMP_SYS(madvise), SCMP_SYS(futex), SCMP_SYS(sysinfo),
                         SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
    filter.allow(call);
  }
  // abort(), so that a library's failed assertion ends the child as that and nothing else.
  filter.allow(SCMP_SYS(rt_sigprocmask));
  filter.allow(SCMP_SYS(getpid));
  filter.allow(SCMP_SYS(gettid));
  filter.allowOn(SCMP_SYS(tgkill), static_cast<unsigned>(::getpid()));
#if defined(TONEROM_SHADOW_MEMORY)
  // What the sanitizers' runtime asks for itself, in the sanitized build alone.
  for (const int call :
       {SCMP_SYS(sigaltstack), SCMP_SYS(prlimit64), SCMP_SYS(getrlimit), SCMP_SYS(rt_sigaction),
        SCMP_SYS(sched_yield), SCMP_SYS(clock_gettime), SCMP_SYS(getrusage), SCMP_SYS(readlink)}) {
    filter.allow(call);
  }
#endif
  // The sound file library looks for files beside the source: it must see that fail.
  filter.refuse(SCMP_SYS(open), EACCES);
  filter.refuse(SCMP_SYS(openat), EACCES);
  return filter.load();
}

}  // namespace

const char* enterSandbox(int source, int notice, int parent) {
  if (source < 0) return "no source to read";
  // Ends with the tool, whatever ends that: no decoder left running on its own.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return "the decoder cannot be tied to the tool";
  if (::getppid() != parent) return "the tool has ended";
  if (!quietStandardError(source)) return "standard error cannot be set aside";
  if (!closeAllBut(source, notice)) return "the descriptors cannot be closed";
#if !defined(TONEROM_SHADOW_MEMORY)
  // The sanitizers' shadow memory takes terabytes of address space.
  if (!lowerLimit(RLIMIT_AS, kMemoryBytes, kMemoryBytes)) return "the memory limit cannot be set";
#endif
  if (!lowerLimit(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 1)) return "the time limit cannot be set";
  if (!enterFilter(source, notice)) return "the system call filter cannot be set";
  return nullptr;
}

}  // namespace tonerom::prepare
