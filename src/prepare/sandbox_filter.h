// The decoding child's system call filter: its rules, and the filter program made from them
// when the module is compiled, so that shutting the child in costs one call and loads no
// library. The descriptors are the fixed ones the caller moves them to; only the process it may
// signal is written into the program at run time.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "prepare/prepare_abi.h"

#if defined(__SANITIZE_ADDRESS__)
#define TONEROM_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TONEROM_SHADOW_MEMORY 1
#endif
#endif

namespace tonerom::prepare::filter {

static_assert(
    ToneromPrepareSourceDescriptor > 2 &&
        ToneromPrepareNoticeDescriptor != ToneromPrepareSourceDescriptor &&
        ToneromPrepareNoticeDescriptor > 2,
    "the source and the notice never share a number with each other or the standard three");

// What a rule holds the call's first argument to.
enum class First : std::uint8_t { Any, Source, StandardError, Notice, Process };

struct Rule {
  int call = 0;
  First first = First::Any;
  int refusal = 0;  // an errno the call fails with; 0: the call is allowed
};

inline constexpr Rule kRules[] = {
    // Reading the source, wherever it stands; the library closes it itself when it gives up.
    {SYS_read, First::Source},
    {SYS_readv, First::Source},
    {SYS_pread64, First::Source},
    {SYS_preadv, First::Source},
    {SYS_lseek, First::Source},
    {SYS_fstat, First::Source},
    {SYS_newfstatat, First::Source},
    {SYS_close, First::Source},
    // The libraries' messages, which land on /dev/null, and the word that the outcome is done.
    {SYS_write, First::StandardError},
    {SYS_writev, First::StandardError},
    {SYS_write, First::Notice},
    // Memory, the locks of the C++ runtime, and what the C library's qsort asks.
    {SYS_brk},
    {SYS_mmap},
    {SYS_munmap},
    {SYS_mremap},
    {SYS_mprotect},
    {SYS_madvise},
    {SYS_futex},
    {SYS_sysinfo},
    {SYS_exit},
    {SYS_exit_group},
    // abort(), so that a library's failed assertion ends the child as that and nothing else.
    {SYS_rt_sigprocmask},
    {SYS_getpid},
    {SYS_gettid},
    {SYS_tgkill, First::Process},
#if defined(TONEROM_SHADOW_MEMORY)
    // What the sanitizers' runtime asks for itself, in the sanitized build alone.
    {SYS_sigaltstack},
    {SYS_prlimit64},
    {SYS_getrlimit},
    {SYS_rt_sigaction},
    {SYS_sched_yield},
    {SYS_clock_gettime},
    {SYS_getrusage},
    {SYS_readlink},
#endif
    // The sound file library looks for files beside the source: it must see that fail.
    {SYS_open, First::Any, EACCES},
    {SYS_openat, First::Any, EACCES},
};

namespace detail {

constexpr std::uint32_t kArchOffset = offsetof(seccomp_data, arch);
constexpr std::uint32_t kCallOffset = offsetof(seccomp_data, nr);
constexpr std::uint32_t kFirstLowOffset = offsetof(seccomp_data, args);
constexpr std::uint32_t kFirstHighOffset = kFirstLowOffset + 4;
// Calls of the x32 ABI carry this bit on x86-64: none of them is let through.
constexpr std::uint32_t kX32Bit = 0x40000000U;

constexpr sock_filter statement(std::uint16_t code, std::uint32_t k) {
  return {code, 0, 0, k};
}
constexpr sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no) {
  return {code, yes, no, k};
}

constexpr std::uint32_t verdictOf(const Rule& rule) {
  return rule.refusal == 0
             ? SECCOMP_RET_ALLOW
             : SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(rule.refusal) & SECCOMP_RET_DATA);
}

constexpr bool seenBefore(std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    if (kRules[i].call == kRules[index].call) return true;
  }
  return false;
}

// The instructions of one call's rules: its number checked, then each rule of it in turn.
constexpr std::size_t groupSize(int call) {
  std::size_t size = 1;  // the check of the number
  for (const Rule& rule : kRules) {
    if (rule.call != call) continue;
    if (rule.first == First::Any) return size + 1;
    size += 5;
  }
  return size + 1;  // a call whose argument matched no rule is killed
}

constexpr std::size_t programSize() {
  std::size_t size = 6;  // the architecture, the number and the x32 check, the default
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    if (!seenBefore(i)) size += groupSize(kRules[i].call);
  }
  return size;
}

constexpr std::size_t kSize = programSize();
static_assert(kSize < 256, "every jump must reach the end in one step");

struct Program {
  std::array<sock_filter, kSize> code{};
  // The instructions that compare with the process, written in at run time.
  std::array<bool, kSize> process{};
};

constexpr std::uint32_t valueOf(First first) {
  switch (first) {
    case First::Source:
      return ToneromPrepareSourceDescriptor;
    case First::Notice:
      return ToneromPrepareNoticeDescriptor;
    case First::StandardError:
      return 2;
    default:
      return 0;
  }
}

constexpr Program build() {
  Program program;
  auto& out = program.code;
  std::size_t at = 0;
  const auto add = [&](sock_filter instruction, bool process = false) {
    program.process[at] = process;
    out[at++] = instruction;
  };
  const auto toEnd = [&] { return static_cast<std::uint8_t>(kSize - 1 - (at + 1)); };
  add(statement(BPF_LD | BPF_W | BPF_ABS, kArchOffset));
  add(jump(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  add(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  add(statement(BPF_LD | BPF_W | BPF_ABS, kCallOffset));
  add(jump(BPF_JMP | BPF_JGE | BPF_K, kX32Bit, toEnd(), 0));
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    if (seenBefore(i)) continue;
    const int call = kRules[i].call;
    add(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0,
             static_cast<std::uint8_t>(groupSize(call) - 1)));
    bool unconditional = false;
    for (const Rule& rule : kRules) {
      if (rule.call != call) continue;
      if (rule.first == First::Any) {
        add(statement(BPF_RET | BPF_K, verdictOf(rule)));
        unconditional = true;
        break;
      }
      // All 64 bits of the argument: the high half 0, the low half the name.
      add(statement(BPF_LD | BPF_W | BPF_ABS, kFirstHighOffset));
      add(jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3));
      add(statement(BPF_LD | BPF_W | BPF_ABS, kFirstLowOffset));
      add(jump(BPF_JMP | BPF_JEQ | BPF_K, valueOf(rule.first), 0, 1), rule.first == First::Process);
      add(statement(BPF_RET | BPF_K, verdictOf(rule)));
    }
    if (!unconditional) add(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  add(statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  return program;
}

}  // namespace detail

// Made when the module is compiled.
inline constexpr detail::Program kProgram = detail::build();
static_assert(kProgram.code.back().code == (BPF_RET | BPF_K), "the program ends in its default");

// The program with the process written in: every call not in the rules, of another
// architecture or of the x32 ABI kills the process.
inline std::array<sock_filter, detail::kSize> programFor(std::uint32_t process) {
  std::array<sock_filter, detail::kSize> code = kProgram.code;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (kProgram.process[i]) code[i].k = process;
  }
  return code;
}

}  // namespace tonerom::prepare::filter
