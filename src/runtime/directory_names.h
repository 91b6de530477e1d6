// The names the tool gives in the current directory: the input, the listings, the images, the
// preview and the sheet; and the sweep of what a killed run or --prepare left of their
// temporaries.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/blocks.h"
#include "runtime/os.h"

namespace tonerom {

inline constexpr const char* kSampleFileName = "working.wav";

// Said after the reason when the directory cannot be locked: every run and --prepare needs its
// lock, and goes no further without it.
inline constexpr std::string_view kLockNeed = "a run needs to lock the directory";
// Said, alone, when another run holds the lock.
inline constexpr std::string_view kLockHeld = "another run of tonerom works in this directory";

// "blck_0.asm" ... "blck_F.asm", "blck_10.asm" ...: the block index in uppercase hexadecimal,
// without leading zeros.
inline std::string blockListingName(int blockIndex) {
  assert(blockIndex >= 0 && blockIndex < kMostBlocks);
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[blockIndex % 16]);
    blockIndex /= 16;
  } while (blockIndex != 0);
  return "blck_" + digits + ".asm";
}

// A chip's name, its images' without their extension: a block's own for a chip of a block's
// size, "blck_0" to "blck_F"; "chip_0" on for larger ones.
std::string chipName(int chip, bool blockSized);
// The most chips of a set, of any size.
inline constexpr int kMostChips = 64;

// A member of the set of images, by its name: one a chip, the chip's name and this extension
// ("blck_0.bin", "chip_0.hex"), or one for the whole set, by this name.
struct SetMemberName {
  std::string_view text;  // the extension, or the whole name
  bool perChip = false;

  std::string name(int chip, bool blockSized) const {
    return perChip ? chipName(chip, blockSized) + "." + std::string(text) : std::string(text);
  }
};
inline constexpr SetMemberName kBinImage{"bin", true};
inline constexpr SetMemberName kHexImage{"hex", true};
inline constexpr SetMemberName kPreview{"blck_preview.wav", false};
inline constexpr SetMemberName kSumSheet{"blck_sums.txt", false};
// Every member a set can have.
inline constexpr SetMemberName kSetMembers[] = {kBinImage, kHexImage, kPreview, kSumSheet};
inline constexpr std::string_view kPreviewName = kPreview.text;
inline constexpr std::string_view kSumSheetName = kSumSheet.text;

// Removes what a killed run or --prepare left of its temporaries among `names`, the current
// directory's: of working.wav and of every image, the preview and the sheet, and of those only
// the user's own regular files. Only under the directory's lock, where no other run can be
// writing them.
void removeLeftTemporaries(os::Env& env, const os::Result<std::vector<std::string>>& names);

}  // namespace tonerom
