// The decoding child's filter program, made when the module is compiled, against the one the
// seccomp library makes from the same rules: run over every call number, on the architecture
// and beside it, with first arguments that are and are not the descriptors and the process it
// names, both give the same verdict. And the verdicts the rules mean, one by one.
#include "prepare/sandbox_filter.h"

#include <gtest/gtest.h>
#include <seccomp.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <vector>

namespace tonerom::prepare::filter {
namespace {

// A classic BPF machine, as the kernel runs a seccomp program over the call's data.
std::uint32_t run(std::span<const sock_filter> program, const seccomp_data& data) {
  // Accumulator, index register and scratch words are 32 bits wide, so a program needs two loads
  // and two comparisons for one 64-bit argument.
  std::uint32_t a = 0;
  std::uint32_t x = 0;
  std::uint32_t memory[BPF_MEMWORDS] = {};
  // Loads a word by its byte offset in seccomp_data, in the host's byte order: nr is at 0, arch at
  // 4, and args[0] at 16 and 20, low half first on x86-64.
  const auto word = [&](std::uint32_t offset) {
    std::uint32_t value = 0;
    EXPECT_LE(offset + 4, sizeof data);
    std::memcpy(&value, reinterpret_cast<const char*>(&data) + offset, 4);
    return value;
  };
  // Jump distances count from the next instruction, and the loop's own ++pc supplies that one:
  // from 4, a distance of 0 leads to 5 and one of 3 to 8.
  for (std::size_t pc = 0; pc < program.size(); ++pc) {
    const sock_filter& in = program[pc];
    const std::uint32_t operand = BPF_SRC(in.code) == BPF_X ? x : in.k;
    switch (BPF_CLASS(in.code)) {
      case BPF_LD:
        // An absolute load reads the call's data and a memory load a scratch word; any other mode
        // is taken as the constant k. The remainder keeps the index inside the array.
        a = BPF_MODE(in.code) == BPF_ABS   ? word(in.k)
            : BPF_MODE(in.code) == BPF_MEM ? memory[in.k % BPF_MEMWORDS]
                                           : in.k;
        break;
      case BPF_LDX:
        x = BPF_MODE(in.code) == BPF_MEM ? memory[in.k % BPF_MEMWORDS] : in.k;
        break;
      case BPF_ST:
        memory[in.k % BPF_MEMWORDS] = a;
        break;
      case BPF_STX:
        memory[in.k % BPF_MEMWORDS] = x;
        break;
      case BPF_ALU:
        switch (BPF_OP(in.code)) {
          case BPF_ADD:
            a += operand;
            break;
          case BPF_SUB:
            a -= operand;
            break;
          case BPF_AND:
            a &= operand;
            break;
          case BPF_OR:
            a |= operand;
            break;
          case BPF_LSH:
            a <<= operand;
            break;
          case BPF_RSH:
            a >>= operand;
            break;
          case BPF_NEG:
            a = 0U - a;
            break;
          default:
            // Operations such as multiplication are not modelled. Failing here matters because two
            // programs that both stopped with 0 would otherwise count as agreeing. If the library
            // starts to emit one, it needs a case above.
            ADD_FAILURE() << "ALU operation " << in.code;
            return 0;
        }
        break;
      case BPF_JMP: {
        // This jump takes its distance from the 32-bit k, while the conditional ones below have 8
        // bits each in jt and jf.
        if (BPF_OP(in.code) == BPF_JA) {
          pc += in.k;
          break;
        }
        bool taken = false;
        switch (BPF_OP(in.code)) {
          case BPF_JEQ:
            taken = a == operand;
            break;
          case BPF_JGT:
            taken = a > operand;
            break;
          case BPF_JGE:
            taken = a >= operand;
            break;
          case BPF_JSET:
            taken = (a & operand) != 0;
            break;
          default:
            ADD_FAILURE() << "jump " << in.code;
            return 0;
        }
        pc += taken ? in.jt : in.jf;
        break;
      }
      case BPF_RET:
        return BPF_RVAL(in.code) == BPF_A ? a : in.k;
      case BPF_MISC:
        if (BPF_MISCOP(in.code) == BPF_TAX)
          x = a;
        else
          a = x;
        break;
      default:
        ADD_FAILURE() << "instruction " << in.code;
        return 0;
    }
  }
  // A valid program returns on every path, so coming here means that a jump went too far or the
  // program was cut short.
  ADD_FAILURE() << "the program ran past its end";
  return 0;
}

constexpr std::uint32_t kSource = ToneromPrepareSourceDescriptor;
constexpr std::uint32_t kNotice = ToneromPrepareNoticeDescriptor;
constexpr std::uint32_t kProcess = 4242;

// The seccomp library's program from the same rules, as the module made it before: every
// call not in the rules kills the process, and so does a call of another architecture.
std::vector<sock_filter> libraryProgram() {
  scmp_filter_ctx context = seccomp_init(SCMP_ACT_KILL_PROCESS);
  EXPECT_NE(context, nullptr);
  EXPECT_EQ(seccomp_attr_set(context, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS), 0);
  for (const Rule& rule : kRules) {
    // A refusal of 0 allows the call. Any other value is the errno the caller gets while the
    // process lives on, as openat gets EACCES.
    const std::uint32_t action = rule.refusal == 0
                                     ? SCMP_ACT_ALLOW
                                     : SCMP_ACT_ERRNO(static_cast<std::uint32_t>(rule.refusal));
    if (rule.first == First::Any) {
      EXPECT_EQ(seccomp_rule_add_array(context, action, rule.call, 0, nullptr), 0);
      continue;
    }
    // The last branch takes every remaining First as the process, so a new kind needs a branch of
    // its own before it.
    const std::uint64_t value = rule.first == First::Source          ? kSource
                                : rule.first == First::StandardError ? 2U
                                : rule.first == First::Notice        ? kNotice
                                                                     : kProcess;
    const scmp_arg_cmp first = SCMP_A0(SCMP_CMP_EQ, value);
    EXPECT_EQ(seccomp_rule_add_array(context, action, rule.call, 1, &first), 0);
  }
  FILE* file = std::tmpfile();
  EXPECT_EQ(seccomp_export_bpf(context, fileno(file)), 0);
  seccomp_release(context);
  // The export wrote to the descriptor directly, so the file position is now the program's length
  // in bytes: at 8 bytes an instruction, 800 would mean 100. It has to be taken before the rewind.
  std::vector<sock_filter> program(static_cast<std::size_t>(std::ftell(file)) /
                                   sizeof(sock_filter));
  std::rewind(file);
  EXPECT_EQ(std::fread(program.data(), sizeof(sock_filter), program.size(), file), program.size());
  std::fclose(file);
  return program;
}

seccomp_data call(int number, std::uint64_t first, std::uint32_t arch = AUDIT_ARCH_X86_64) {
  seccomp_data data{};
  data.nr = number;
  data.arch = arch;
  data.args[0] = first;
  // Fixed, so a program that tested the second argument in place of the first would give one
  // verdict whatever first is.
  data.args[1] = 1;
  return data;
}

TEST(SandboxFilter, GivesTheVerdictsOfTheSeccompLibrarysProgram) {
  const auto ours = programFor(kProcess);
  const std::vector<sock_filter> theirs = libraryProgram();
  ASSERT_FALSE(theirs.empty());
  // The values around those the rules name, then 3 and 2 with bit 32 set: a program that compared
  // only the low half would take these for descriptors.
  const std::uint64_t firsts[] = {0,
                                  1,
                                  2,
                                  3,
                                  4,
                                  5,
                                  6,
                                  7,
                                  8,
                                  4241,
                                  4242,
                                  4243,
                                  std::uint64_t{1} << 32 | 3,
                                  std::uint64_t{1} << 32 | 2,
                                  ~std::uint64_t{0}};
  int checked = 0;
  for (const std::uint32_t arch : std::initializer_list<std::uint32_t>{
           AUDIT_ARCH_X86_64, AUDIT_ARCH_I386, AUDIT_ARCH_AARCH64}) {
    for (int number = 0; number < 600; ++number) {
      // Bit 30 marks an x32 call. Such a call reports the x86-64 architecture too, so checking the
      // architecture does not stop it.
      for (const int bits : {0, 0x40000000}) {
        for (const std::uint64_t first : firsts) {
          const seccomp_data data = call(number | bits, first, arch);
          ASSERT_EQ(run(ours, data), run(theirs, data))
              << "call " << (number | bits) << " arch " << arch << " first " << first;
          ++checked;
        }
      }
    }
  }
  // 3 architectures, 600 numbers, 2 forms and 15 first arguments make 54000 comparisons; the bound
  // catches a loop or list that has shrunk.
  EXPECT_GT(checked, 50000);
}

// Both programs above come from kRules, so a wrong rule would leave them in agreement. The
// verdicts here are written out by hand and would show it.
TEST(SandboxFilter, LetsThroughWhatTheRulesSayAndNothingElse) {
  const auto program = programFor(kProcess);
  const struct {
    const char* name;
    seccomp_data data;
    std::uint32_t verdict;
  } cases[] = {
      {"reading the source", call(SYS_read, kSource), SECCOMP_RET_ALLOW},
      {"reading the notice", call(SYS_read, kNotice), SECCOMP_RET_KILL_PROCESS},
      {"reading another descriptor", call(SYS_read, 5), SECCOMP_RET_KILL_PROCESS},
      {"a descriptor with high bits", call(SYS_read, std::uint64_t{1} << 32 | kSource),
       SECCOMP_RET_KILL_PROCESS},
      {"writing standard error", call(SYS_write, 2), SECCOMP_RET_ALLOW},
      {"writing the notice", call(SYS_write, kNotice), SECCOMP_RET_ALLOW},
      {"writing the source", call(SYS_write, kSource), SECCOMP_RET_KILL_PROCESS},
      {"writing standard output", call(SYS_write, 1), SECCOMP_RET_KILL_PROCESS},
      {"signalling itself", call(SYS_tgkill, 4242), SECCOMP_RET_ALLOW},
      {"signalling another", call(SYS_tgkill, 1), SECCOMP_RET_KILL_PROCESS},
      {"memory", call(SYS_mmap, 0), SECCOMP_RET_ALLOW},
      {"opening a file", call(SYS_openat, 0), SECCOMP_RET_ERRNO | EACCES},
      {"a socket", call(SYS_socket, 2), SECCOMP_RET_KILL_PROCESS},
      {"a program", call(SYS_execve, 0), SECCOMP_RET_KILL_PROCESS},
      {"the x32 read", call(SYS_read | 0x40000000, 3), SECCOMP_RET_KILL_PROCESS},
      {"another architecture's read", call(3, 3, AUDIT_ARCH_I386), SECCOMP_RET_KILL_PROCESS},
  };
  // The whole 32-bit result is compared, so for openat the action in the high half and EACCES in
  // the low half must both be right.
  for (const auto& c : cases) EXPECT_EQ(run(program, c.data), c.verdict) << c.name;
}

}  // namespace
}  // namespace tonerom::prepare::filter
