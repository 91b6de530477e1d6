#include "conversion/earlier_set.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>

#include "runtime/blocks.h"
#include "runtime/directory_names.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

// A name made of a prefix, a number without a leading zero, a dot and an extension.
struct NumberedPattern {
  std::string prefix;
  unsigned radix;  // 16: upper-case digits
  unsigned first;
  unsigned last;
  std::string suffix;  // with its dot
  MemberKind kind;
  std::function<std::string(unsigned)> named;  // as the set names the member it numbers
};

// Of every member of the table that is one a chip, the images: a block's size named after its
// block (blck_0 to blck_3F), the larger chips chip_0 to chip_63; then the listings past the
// sixteen that every set has.
const std::vector<NumberedPattern>& numberedPatterns() {
  static const std::vector<NumberedPattern> patterns = [] {
    const auto prefix = [](bool blockSized) {
      std::string name = chipName(0, blockSized);
      name.pop_back();  // the chip's number
      return name;
    };
    std::vector<NumberedPattern> made;
    for (const SetMemberName& member : kSetMembers) {
      if (!member.perChip) continue;
      std::string suffix(1, '.');
      suffix += member.text;
      for (const bool blockSized : {true, false}) {
        made.push_back({prefix(blockSized), blockSized ? 16U : 10U, 0, kMostChips - 1, suffix,
                        MemberKind::Image, [member, blockSized](unsigned number) {
                          return member.name(static_cast<int>(number), blockSized);
                        }});
      }
    }
    made.push_back({"blck_", 16, kBlocksPerRun, kMostBlocks - 1, ".asm", MemberKind::Listing,
                    [](unsigned number) { return blockListingName(static_cast<int>(number)); }});
    return made;
  }();
  return patterns;
}

constexpr std::string_view kDigits = "0123456789ABCDEF";

std::optional<unsigned> numberIn(std::string_view digits, unsigned radix) {
  if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits.front() == '0')) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char c : digits) {
    const std::size_t digit = kDigits.substr(0, radix).find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
  }
  return value;
}

// Where a name stands among the patterns: the lines name members in this order.
struct Match {
  MemberKind kind;
  std::size_t pattern;  // in kNumbered; past it for the preview and the sheet
  unsigned number;

  bool operator<(const Match& other) const {
    return std::tie(kind, pattern, number) < std::tie(other.kind, other.pattern, other.number);
  }
};

std::optional<Match> match(std::string_view name) {
  const std::vector<NumberedPattern>& numbered = numberedPatterns();
  if (name == kPreviewName) return Match{MemberKind::Preview, numbered.size(), 0};
  if (name == kSumSheetName) return Match{MemberKind::Sheet, numbered.size() + 1, 0};
  for (std::size_t index = 0; index < numbered.size(); ++index) {
    const NumberedPattern& pattern = numbered[index];
    if (!name.starts_with(pattern.prefix) || !name.ends_with(pattern.suffix)) continue;
    if (name.size() < pattern.prefix.size() + pattern.suffix.size()) continue;
    const std::string_view digits = name.substr(
        pattern.prefix.size(), name.size() - pattern.prefix.size() - pattern.suffix.size());
    const std::optional<unsigned> number = numberIn(digits, pattern.radix);
    if (number && *number >= pattern.first && *number <= pattern.last) {
      return Match{pattern.kind, index, *number};
    }
  }
  return std::nullopt;
}

constexpr std::size_t kColumns = 80;
constexpr std::string_view kToolPrefix = "tonerom: ";
constexpr std::string_view kOfEarlier = " of an earlier set";

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (index > 0) text += index + 1 == items.size() ? " and " : ", ";
    text += items[index];
  }
  return text;
}

bool fits(const std::string& line) {
  return kToolPrefix.size() + line.size() <= kColumns;
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Members of one kind: named, or counted as `counted` says.
struct Group {
  std::vector<std::string> names;
  std::string counted;
};

// How short a line's counts are: by kind, the images as one, and the preview and sheet bare.
enum class Terseness { ByKind, ImagesTogether, Bare };

// By kind in the lines' order, as terse as asked: the images by the table's members, or all as
// one.
std::vector<Group> groupsOf(std::span<const RemovedMember> removed, Terseness terseness) {
  const bool bare = terseness == Terseness::Bare;
  std::vector<Group> groups;
  const auto add = [&](const auto& belongs, const auto& counting) {
    Group group;
    for (const RemovedMember& member : removed) {
      if (belongs(member)) group.names.push_back(member.name);
    }
    if (group.names.empty()) return;
    group.counted = counting(group.names.size());
    groups.push_back(std::move(group));
  };
  const auto of = [](MemberKind kind) {
    return [kind](const RemovedMember& member) { return member.kind == kind; };
  };
  if (terseness == Terseness::ByKind) {
    for (const SetMemberName& image : kSetMembers) {
      if (!image.perChip) continue;
      std::string suffix(1, '.');
      suffix += image.text;
      add(
          [&](const RemovedMember& member) {
            return member.kind == MemberKind::Image && member.name.ends_with(suffix);
          },
          [&](std::size_t count) { return counted(count, suffix + " image", suffix + " images"); });
    }
  } else {
    add(of(MemberKind::Image), [](std::size_t count) { return counted(count, "image", "images"); });
  }
  add(of(MemberKind::Listing),
      [](std::size_t count) { return counted(count, "listing", "listings"); });
  add(of(MemberKind::Preview),
      [&](std::size_t) { return std::string(bare ? "preview" : "the preview"); });
  add(of(MemberKind::Sheet),
      [&](std::size_t) { return std::string(bare ? "sheet" : "the sheet"); });
  return groups;
}

// The groups whose members all fit into `named` names named, in order, then the others counted.
std::string removedLineNaming(const std::vector<Group>& groups, std::size_t named) {
  std::vector<std::string> names;
  std::vector<std::string> counts;
  for (const Group& group : groups) {
    if (names.size() + group.names.size() <= named) {
      names.insert(names.end(), group.names.begin(), group.names.end());
    } else {
      counts.push_back(group.counted);
    }
  }
  names.insert(names.end(), counts.begin(), counts.end());
  return "removed " + joined(names) + std::string(kOfEarlier);
}

std::string_view whyLeft(const os::FileStatus& found, const KeptFiles& kept, int user) {
  const auto is = [&](const std::optional<os::FileStatus>& other) {
    return other && found.sameFileAs(*other);
  };
  switch (found.kind) {
    case os::FileStatus::Kind::Regular:
      break;
    case os::FileStatus::Kind::Directory:
      return "a directory";
    case os::FileStatus::Kind::SymbolicLink:
      return "a link";
    default:
      return "not a regular file";
  }
  if (is(kept.input)) return "the input";
  if (is(kept.standardOutput)) return "standard output";
  if (is(kept.standardError)) return "standard error";
  if (found.owner != static_cast<std::uint32_t>(user)) return "another user's";
  return {};
}

}  // namespace

std::optional<MemberKind> setMemberKind(std::string_view name) {
  const std::optional<Match> found = match(name);
  if (!found) return std::nullopt;
  return found->kind;
}

namespace {

// Each name the patterns allow, made as it is handed on.
void eachSetMemberName(const std::function<void(std::string_view)>& each) {
  each(kPreviewName);
  each(kSumSheetName);
  for (const NumberedPattern& pattern : numberedPatterns()) {
    for (unsigned number = pattern.first; number <= pattern.last; ++number) {
      each(pattern.named(number));
    }
  }
}

using Candidates = std::vector<std::pair<Match, std::string>>;

// Removes the candidates that may go, in the patterns' order whatever the directory's, and says
// so.
bool removeCandidates(os::Env& env, Candidates candidates, const KeptFiles& kept) {
  if (candidates.empty()) return false;  // a plain run's usual case
  std::sort(candidates.begin(), candidates.end());
  const int user = env.userId();
  std::vector<RemovedMember> removed;
  std::vector<LeftMember> left;
  for (const auto& [where, name] : candidates) {
    const os::Result<os::FileStatus> found = env.linkStatus(name.c_str());
    if (!found.ok()) {
      if (found.error != ENOENT) left.push_back({name, std::strerror(found.error)});
      continue;
    }
    if (const std::string_view why = whyLeft(found.value, kept, user); !why.empty()) {
      left.push_back({name, std::string(why)});
    } else if (const os::Result<int> unlinked = env.unlink(name.c_str()); !unlinked.ok()) {
      left.push_back({name, std::strerror(unlinked.error)});
    } else {
      removed.push_back({name, where.kind});
    }
  }
  if (!removed.empty()) writeErrorLine(env, {removedLine(removed)});
  if (!left.empty()) writeErrorLine(env, {leftLine(left)});
  return !removed.empty();
}

}  // namespace

std::vector<std::string> everySetMemberName() {
  std::vector<std::string> names;
  eachSetMemberName([&](std::string_view name) { names.emplace_back(name); });
  return names;
}

std::string removedLine(std::span<const RemovedMember> removed) {
  // The most names at the finest counts that fit; a mixture of several sets' members may need
  // its images counted together, and fewer words.
  for (const Terseness terseness :
       {Terseness::ByKind, Terseness::ImagesTogether, Terseness::Bare}) {
    const std::vector<Group> groups = groupsOf(removed, terseness);
    for (std::size_t named = 3;; --named) {
      if (std::string line = removedLineNaming(groups, named); fits(line)) return line;
      if (named == 0) break;
    }
  }
  return "removed " + counted(removed.size(), "file", "files") + std::string(kOfEarlier);
}

std::string leftLine(std::span<const LeftMember> left) {
  std::vector<std::string> items;
  for (std::size_t index = 0; index < left.size() && index < 3; ++index) {
    items.push_back(left[index].name + " (" + left[index].why + ")");
  }
  if (left.size() > 3) items.push_back(std::to_string(left.size() - 3) + " more");
  return "left " + joined(items) + std::string(kOfEarlier);
}

bool removeEarlierMembers(os::Env& env, int listings, std::span<const std::string> others,
                          const KeptFiles& kept, const os::Result<std::vector<std::string>>* read) {
  // A listing is this set's by its number, the rest by name.
  const auto ours = [&](const Match& found, std::string_view name) {
    if (found.kind == MemberKind::Listing) return found.number < static_cast<unsigned>(listings);
    return std::find(others.begin(), others.end(), name) != others.end();
  };
  Candidates candidates;
  const auto consider = [&](std::string_view name) {
    if (const std::optional<Match> found = match(name); found && !ours(*found, name)) {
      candidates.emplace_back(*found, std::string(name));
    }
  };
  bool listed = false;
  if (read == nullptr) {
    listed = env.eachNameIn(".", consider).ok();
  } else if (read->ok()) {
    for (const std::string& name : read->value) consider(name);
    listed = true;
  }
  if (!listed) {
    // What a failed read had found is looked at again with every other name.
    candidates.clear();
    eachSetMemberName(consider);
  }
  return removeCandidates(env, std::move(candidates), kept);
}

}  // namespace tonerom
