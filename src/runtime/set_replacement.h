// New files that take the names of a set all or nothing: each exchanged with the file of its
// name, or given a name that was free, and on a refusal every step before it undone in
// reverse, so that the names hold the old files or the new ones, never a mix, and no name that
// existed is ever missing. The old files stay under temporary names until the set is complete.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/os.h"
#include "runtime/temporary_file.h"

namespace tonerom {

// A new file, closed, and whether a file had its target's name when it was looked at.
struct NewMember {
  TemporaryFile* file;
  bool targetExisted;
};

// Why the set did not take its names.
struct ReplacementRefusal {
  std::size_t member = 0;  // the one whose name was refused
  int error = 0;
  // The first name the undo could not put back, and why; empty when every name is as it was.
  std::string notPutBack = {};
  int undoError = 0;
  // The temporary name that still holds that name's earlier file, when one does.
  std::string earlierFileKept = {};
};

class SetReplacement {
 public:
  explicit SetReplacement(os::Env& env) : env_(env) {}
  SetReplacement(const SetReplacement&) = delete;
  SetReplacement& operator=(const SetReplacement&) = delete;
  ~SetReplacement() = default;

  // Each new member takes its target's name, in order: with nothing back, all have. On a
  // refusal the names taken so far are put back in reverse.
  std::optional<ReplacementRefusal> takeNames(std::span<const NewMember> members);
  // After the directory's sync: the files the names had before go. (Unless this is called, an
  // exchanged one goes with its temporary, one set aside with this.)
  void removeEarlierFiles();

 private:
  struct Step {
    enum class How { Exchanged, Aside, Added };
    How how;
    TemporaryFile* file;
    // For Aside: the earlier file under a name of its own, while the new one takes the target.
    std::unique_ptr<TemporaryFile> earlier;
  };

  // One member's name: the step done, or the errno of the refusal (anything of it undone).
  os::Result<int> take(const NewMember& member);
  // Where the file system exchanges no names: the earlier file keeps a second name (a link,
  // else it is renamed aside), then the new one takes the target.
  os::Result<int> takeSettingAside(TemporaryFile& file);
  // The reverse of one step; the refusal, with what it leaves, in `refusal`.
  void undo(Step& step, ReplacementRefusal& refusal);

  os::Env& env_;
  std::vector<Step> steps_;
};

}  // namespace tonerom
