// A set of new files taking the names of the old all or nothing, on the real file system with
// the fault Env refusing the Nth rename (an exchange counts as one), a link or a removal: every
// name holds the old file or every one the new, and nothing else is left in the directory. (A
// call that one fault fails is not counted by the faults after it.)
#include "runtime/set_replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/temporary_file.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace tonerom {
namespace {

using testing::Call;

// a.bin, c.bin and d.bin exist; b.bin is new.
const std::vector<std::string> kTargets = {"a.bin", "b.bin", "c.bin", "d.bin"};
const std::map<std::string, std::string> kOld = {
    {"a.bin", "old a"}, {"c.bin", "old c"}, {"d.bin", "old d"}};

struct Fault {
  Call call;
  int nth;
  int error;
  std::string file;
};

class Replacing {
 public:
  explicit Replacing(const std::vector<Fault>& faults) : env_(dir_.path()) {
    for (const auto& [name, bytes] : kOld) dir_.write(name, bytes);
    for (const std::string& target : kTargets) {
      auto& file = files_.emplace_back(std::make_unique<TemporaryFile>(env_, target, false));
      EXPECT_TRUE(file->create().ok());
      const std::string bytes = "new " + target.substr(0, 1);
      EXPECT_TRUE(
          file->write({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}).ok());
      EXPECT_TRUE(file->close().ok());
      members_.push_back({file.get(), kOld.count(target) > 0});
    }
    for (const Fault& fault : faults) env_.fail(fault.call, fault.nth, fault.error, fault.file);
  }

  std::optional<ReplacementRefusal> take() { return replacement_.takeNames(members_); }
  void finish() {
    replacement_.removeEarlierFiles();
    files_.clear();
  }
  const testing::TempDir& dir() const { return dir_; }
  testing::FaultEnv& env() { return env_; }

  // What each target holds, "" for none.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> found;
    for (const std::string& target : kTargets) {
      if (dir_.exists(target)) found[target] = dir_.read(target);
    }
    return found;
  }

 private:
  testing::TempDir dir_;
  testing::FaultEnv env_;
  std::vector<std::unique_ptr<TemporaryFile>> files_;
  std::vector<NewMember> members_;
  SetReplacement replacement_{env_};
};

std::map<std::string, std::string> allNew() {
  std::map<std::string, std::string> found;
  for (const std::string& target : kTargets) found[target] = "new " + target.substr(0, 1);
  return found;
}

TEST(SetReplacement, EveryNameTakenByExchangeOrAsANewNameLeavesOnlyTheNewSet) {
  const struct {
    const char* name;
    std::vector<Fault> faults;
  } cases[] = {
      {"exchanges", {}},
      // The file system exchanges nothing: the old file keeps a second name meanwhile.
      {"links where no exchange is offered", {{Call::Rename, 1, EINVAL, "c.bin"}}},
      // ... nor links: it is renamed aside.
      {"set aside where neither is offered",
       {{Call::Rename, 1, EINVAL, "c.bin"}, {Call::Link, 1, EPERM, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Replacing set(c.faults);
    EXPECT_FALSE(set.take().has_value());
    EXPECT_EQ(set.env().fired(), static_cast<int>(c.faults.size()));
    EXPECT_EQ(set.contents(), allNew());
    set.finish();
    EXPECT_EQ(set.dir().names(), kTargets);
  }
}

// A refusal at any member puts every name back in reverse: the old files under their names,
// the new name removed again, no temporary left.
TEST(SetReplacement, ARefusalAtAnyMemberPutsEveryNameBack) {
  const struct {
    const char* name;
    std::vector<Fault> faults;
    std::size_t refused;
  } cases[] = {
      {"the first exchange", {{Call::Rename, 1, EPERM, ""}}, 0},
      {"the new name", {{Call::Rename, 2, ENOSPC, ""}}, 1},
      {"the third, after a new name", {{Call::Rename, 3, EBUSY, ""}}, 2},
      {"the last", {{Call::Rename, 4, EPERM, ""}}, 3},
      {"the last, the first linked",
       {{Call::Rename, 1, EINVAL, "a.bin"}, {Call::Rename, 1, EPERM, "d.bin"}},
       3},
      {"the last, the first set aside",
       {{Call::Rename, 1, EINVAL, "a.bin"},
        {Call::Link, 1, EPERM, ""},
        {Call::Rename, 1, EPERM, "d.bin"}},
       3},
      {"the rename after the link",
       {{Call::Rename, 1, EINVAL, "c.bin"}, {Call::Rename, 1, EIO, "c.bin"}},
       2},
      {"setting aside",
       {{Call::Rename, 1, EINVAL, "c.bin"},
        {Call::Link, 1, EPERM, ""},
        {Call::Rename, 1, EIO, "c.bin"}},
       2},
      {"the rename after setting aside",
       {{Call::Rename, 1, EINVAL, "c.bin"},
        {Call::Link, 1, EPERM, ""},
        {Call::Rename, 2, EIO, "c.bin"}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Replacing set(c.faults);
    const std::optional<ReplacementRefusal> refused = set.take();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->member, c.refused);
    EXPECT_TRUE(refused->notPutBack.empty()) << refused->notPutBack;
    EXPECT_EQ(set.env().fired(), static_cast<int>(c.faults.size()));
    EXPECT_EQ(set.contents(), kOld);
    set.finish();
    EXPECT_EQ(set.dir().names(), (std::vector<std::string>{"a.bin", "c.bin", "d.bin"}));
  }
}

// An undo that is itself refused is told, and the earlier file it could not put back keeps the
// temporary name it has: nothing of the old set is lost.
TEST(SetReplacement, AnUndoThatIsRefusedKeepsTheEarlierFileAndSaysWhere) {
  const struct {
    const char* name;
    std::vector<Fault> faults;
    std::string notPutBack;
    std::string earlierKept;  // what the kept temporary holds, "" for none
  } cases[] = {
      {"an exchange back",
       {{Call::Rename, 4, EPERM, ""}, {Call::Rename, 2, EIO, "c.bin"}},
       "c.bin",
       "old c"},
      {"the new name's removal",
       {{Call::Rename, 4, EPERM, ""}, {Call::Unlink, 1, EIO, "b.bin"}},
       "b.bin",
       ""},
      {"a linked file back",
       {{Call::Rename, 1, EINVAL, "a.bin"},
        {Call::Rename, 1, EPERM, "d.bin"},
        {Call::Rename, 2, EIO, "a.bin"}},
       "a.bin",
       "old a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Replacing set(c.faults);
    const std::optional<ReplacementRefusal> refused = set.take();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->member, 3U);
    EXPECT_EQ(refused->notPutBack, c.notPutBack);
    EXPECT_EQ(refused->undoError, EIO);
    set.finish();
    std::map<std::string, std::string> expected = kOld;
    expected[c.notPutBack] = "new " + c.notPutBack.substr(0, 1);
    EXPECT_EQ(set.contents(), expected);
    if (c.earlierKept.empty()) {
      EXPECT_TRUE(refused->earlierFileKept.empty());
    } else {
      ASSERT_TRUE(set.dir().exists(refused->earlierFileKept)) << refused->earlierFileKept;
      EXPECT_EQ(set.dir().read(refused->earlierFileKept), c.earlierKept);
      EXPECT_TRUE(isTemporaryOf(refused->earlierFileKept, c.notPutBack));
    }
  }
}

}  // namespace
}  // namespace tonerom
