#include "prepare/sandbox.h"

#include "prepare/prepare_abi.h"
#include "prepare/sandbox_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>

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

// The program made when the module was compiled, with this process written in: one call, and
// no library to load for it.
bool enterFilter() {
  auto code = filter::programFor(static_cast<std::uint32_t>(::getpid()));
  const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

}  // namespace

const char* enterSandbox(int source, int notice, int parent) {
  if (source < 0) return "no source to read";
  // The filter names these numbers: anywhere else the first read would end the child.
  if (source != ToneromPrepareSourceDescriptor) return "the source is not on its descriptor";
  if (notice >= 0 && notice != ToneromPrepareNoticeDescriptor) {
    return "the notice is not on its descriptor";
  }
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
  if (!enterFilter()) return "the system call filter cannot be set";
  return nullptr;
}

}  // namespace tonerom::prepare
