#include "runtime/directory_names.h"

#include <vector>

#include "runtime/temporary_file.h"

namespace tonerom {

std::string chipName(int chip, bool blockSized) {
  if (blockSized) {
    std::string name = blockListingName(chip);
    return name.substr(0, name.size() - 4);
  }
  return "chip_" + std::to_string(chip);
}

void removeLeftTemporaries(os::Env& env, const os::Result<std::vector<std::string>>& found) {
  if (!found.ok()) return;  // nothing known to remove
  std::vector<std::string> targets = {kSampleFileName};
  for (const SetMemberName& member : kSetMembers) {
    if (!member.perChip) {
      targets.push_back(member.name(0, false));
      continue;
    }
    for (const bool blockSized : {true, false}) {
      for (int chip = 0; chip < kMostChips; ++chip) {
        targets.push_back(member.name(chip, blockSized));
      }
    }
  }
  const int user = env.userId();
  for (const std::string& name : found.value) {
    for (const std::string& target : targets) {
      if (!isTemporaryOf(name, target)) continue;
      // Only what this user's runs could have made: another's file, a directory or a link of
      // such a name is none of ours.
      const os::Result<os::FileStatus> status = env.linkStatus(name.c_str());
      if (status.ok() && status.value.kind == os::FileStatus::Kind::Regular &&
          status.value.owner == static_cast<std::uint32_t>(user)) {
        // One that cannot be removed stays as harmless as it was.
        (void)env.unlink(name.c_str());
      }
      break;
    }
  }
}

}  // namespace tonerom
