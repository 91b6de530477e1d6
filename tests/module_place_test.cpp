// Where the tool's modules are looked for, with /proc and without it.
#include "preparation/module_place.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/fault_env.h"

namespace tonerom {
namespace {

// The tool's path as /proc tells it and as it was started, or the errno in place of each.
class PlacedEnv : public os::EnvWrapper {
 public:
  // The base is built on the real system, while the two overrides below answer from the stored
  // values, so a case depends neither on where the test binary lies nor on a mounted /proc.
  PlacedEnv(os::Result<std::string> executable, os::Result<std::string> started)
      : EnvWrapper(testing::realSystem()),
        executable_(std::move(executable)),
        started_(std::move(started)) {}
  os::Result<std::string> executablePath() override { return executable_; }
  os::Result<std::string> startedAs() override { return started_; }

 private:
  os::Result<std::string> executable_;
  os::Result<std::string> started_;
};

// Each case gives both answers of the environment and a place, then compares both halves of the
// result: the path when one is found, the reason when none is.
TEST(ModulePlace, FoundFromProcOrWithoutItWhereTheToolCanTell) {
  const os::Result<std::string> proc{"/opt/t/bin/tonerom"};
  // An empty value with an errno is a failed answer. ENOENT alone lets the search go on without
  // /proc; the EACCES case below ends in that error's own text.
  const os::Result<std::string> noProc{{}, ENOENT};
  const os::Result<std::string> started{"/home/u/build/tonerom"};
  const ModulePlace buildTree{};
  // The first part is taken from the directory of the executable: /opt/t/bin with
  // ../libexec/tonerom gives /opt/t/libexec/tonerom. The second is absolute and serves when /proc
  // gives no path.
  const ModulePlace installed{"../libexec/tonerom", "/usr/libexec/tonerom"};
  const struct {
    const char* name = nullptr;
    os::Result<std::string> executable;
    os::Result<std::string> started;
    ModulePlace place;
    FoundModule found;
  } cases[] = {
      {"the build tree's, beside its real path",
       proc,
       started,
       buildTree,
       {"/opt/t/bin/prepare.so", {}}},
      {"installed, relative to its real path",
       proc,
       started,
       installed,
       {"/opt/t/libexec/tonerom/prepare.so", {}}},
      {"installed, without /proc: where it was installed for",
       noProc,
       started,
       installed,
       {"/usr/libexec/tonerom/prepare.so", {}}},
      {"the build tree's without /proc: beside the name it was started by",
       noProc,
       started,
       buildTree,
       {"/home/u/build/prepare.so", {}}},
      {"neither known", noProc, {{}, ENOENT}, buildTree, {{}, "/proc is not mounted"}},
      {"/proc refuses", {{}, EACCES}, {{}, ENOENT}, buildTree, {{}, "Permission denied"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlacedEnv env(c.executable, c.started);
    const FoundModule found = placeOfModule(env, c.place, "prepare.so");
    EXPECT_EQ(found.path, c.found.path);
    // Found cases expect an empty reason here, so a path that comes with a complaint fails too.
    EXPECT_EQ(found.unknown, c.found.unknown);
  }
}

}  // namespace
}  // namespace tonerom
