// A directory holds one set. After a complete run, every member of an earlier set that this
// run's set does not have is removed, under the directory's lock: names of the tool's exact
// patterns only, and of those only the user's own regular files; what is left is named.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/listing.h"
#include "runtime/os.h"

namespace tonerom {

// The kinds of a set's members, in the order the lines count them: the images of the chips
// (counted by their extension), the listings, the preview, the sheet.
enum class MemberKind { Image, Listing, Preview, Sheet };

// The kind of a name of the tool's sets, by its exact pattern: blck_0 to blck_F and chip_N (N
// decimal without a leading zero, below 64) with the extension of each image the set's members
// have (.bin, .hex), blck_X.asm (X upper-case hexadecimal without a leading zero, 10 to 3FF),
// the preview and the sheet. None for every other name: chip_01.bin, blck_010.asm, CHIP_0.BIN,
// blck_0.asm.
std::optional<MemberKind> setMemberKind(std::string_view name);

// Every name the patterns allow, for a directory that cannot be read.
std::vector<std::string> everySetMemberName();

struct RemovedMember {
  std::string name;
  MemberKind kind;
};

struct LeftMember {
  std::string name;
  std::string why;  // "a directory", "another user's" ...
};

// "removed chip_2.bin, chip_3.bin and 4 .hex images of an earlier set": at most three names,
// the rest counted by kind, the whole line with "tonerom: " within 80 columns.
std::string removedLine(std::span<const RemovedMember> removed);
// "left chip_2.bin (a directory) and chip_3.hex (another user's) of an earlier set": at most
// three named, the rest counted.
std::string leftLine(std::span<const LeftMember> left);

// Removes every name of the patterns that this run's set does not hold, a set of `listings`
// listings and the members `others`, where it is a regular file of the user's and none of the
// `kept`; the others are left. `read`: the directory as the caller read it, or none to read it
// here, each name matched as it comes; where it could not be read, each name the patterns allow
// is looked at instead. Says on standard error what was removed and what was left. True when
// something was removed: the directory then wants a sync.
bool removeEarlierMembers(os::Env& env, int listings, std::span<const std::string> others,
                          const KeptFiles& kept,
                          const os::Result<std::vector<std::string>>* read = nullptr);

}  // namespace tonerom
