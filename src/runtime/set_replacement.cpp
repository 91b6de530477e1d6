#include "runtime/set_replacement.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tonerom {

std::optional<ReplacementRefusal> SetReplacement::takeNames(std::span<const NewMember> members) {
  for (std::size_t index = 0; index < members.size(); ++index) {
    const os::Result<int> taken = take(members[index]);
    if (taken.ok()) continue;
    ReplacementRefusal refusal{index, taken.error};
    std::for_each(steps_.rbegin(), steps_.rend(), [&](Step& step) { undo(step, refusal); });
    steps_.clear();
    return refusal;
  }
  return std::nullopt;
}

os::Result<int> SetReplacement::take(const NewMember& member) {
  TemporaryFile& file = *member.file;
  if (member.targetExisted) {
    const os::Result<int> exchanged = file.exchangeWithTarget();
    if (exchanged.ok()) {
      steps_.push_back({Step::How::Exchanged, &file, nullptr});
      return exchanged;
    }
    if (exchanged.error == EINVAL) return takeSettingAside(file);
    // Gone since it was looked at: the name is free.
    if (exchanged.error != ENOENT) return exchanged;
  }
  const os::Result<int> renamed = file.takeName(false);
  if (renamed.ok()) {
    steps_.push_back({Step::How::Added, &file, nullptr});
    return renamed;
  }
  // Made since it was looked at: exchanged as any other.
  if (renamed.error == EEXIST && !member.targetExisted) return take({member.file, true});
  return renamed;
}

os::Result<int> SetReplacement::takeSettingAside(TemporaryFile& file) {
  auto earlier = std::make_unique<TemporaryFile>(env_, file.target(), false);
  // A link keeps the target named throughout; only a file system without links leaves the
  // name free for the moment between the two renames (the signals are held then).
  bool linked = true;
  os::Result<int> kept = earlier->createAsLinkOf(file.target());
  if (!kept.ok()) {
    linked = false;
    kept = earlier->createByRenaming(file.target());
  }
  if (!kept.ok()) return kept;
  const os::Result<int> renamed = file.takeName(linked);
  if (!renamed.ok() && linked) {
    earlier->discard();  // the target still has the earlier file
    return renamed;
  }
  // Also when refused: the earlier file is then put back by the undo with the rest.
  steps_.push_back({Step::How::Aside, &file, std::move(earlier)});
  return renamed;
}

void SetReplacement::undo(Step& step, ReplacementRefusal& refusal) {
  os::Result<int> undone{0};
  TemporaryFile* holdsEarlier = nullptr;
  switch (step.how) {
    case Step::How::Exchanged:
      undone = step.file->exchangeWithTarget();
      holdsEarlier = step.file;
      break;
    case Step::How::Aside:
      undone = step.earlier->takeName(true);
      holdsEarlier = step.earlier.get();
      break;
    case Step::How::Added:
      undone = env_.unlink(step.file->target().c_str());
      break;
  }
  if (undone.ok()) return;
  if (refusal.notPutBack.empty()) {
    refusal.notPutBack = step.file->target();
    refusal.undoError = undone.error;
    if (holdsEarlier != nullptr) refusal.earlierFileKept = holdsEarlier->name();
  }
  // The only name the earlier file has left: never removed.
  if (holdsEarlier != nullptr) holdsEarlier->keep();
}

void SetReplacement::removeEarlierFiles() {
  for (Step& step : steps_) {
    if (step.how == Step::How::Exchanged) step.file->discard();
    if (step.earlier) step.earlier->discard();
  }
  steps_.clear();
}

}  // namespace tonerom
