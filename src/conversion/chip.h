// The EPROMs the run's 131072 bytes are burnt into: their size from the command line, how many
// images that takes, which bytes each holds and what each is called.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/blocks.h"

namespace tonerom {

inline constexpr std::uint32_t kRunBytes = static_cast<std::uint32_t>(kPositionsPerRun);
inline constexpr std::uint32_t kSmallestChip = static_cast<std::uint32_t>(kPositionsPerBlock);
inline constexpr std::uint32_t kLargestChip = 512U * 1024U;
// What an erased EPROM holds; the rest of a chip larger than the run's bytes is left so.
inline constexpr std::uint8_t kErasedByte = 0xFF;

class ChipLayout {
 public:
  // `chipBytes` a power of two from 8 KiB to 512 KiB.
  explicit ChipLayout(std::uint32_t chipBytes);

  std::uint32_t chipBytes() const { return chipBytes_; }
  // 16 chips of 8 KiB down to one chip for 128 KiB and more.
  int chips() const;
  // Of the run's bytes, how many each chip holds: all of its size, or all 131072 of them.
  std::uint32_t dataBytes() const;
  // The 8 KiB chips are the blocks and keep their names, "blck_0" to "blck_F"; the others are
  // "chip_0" on.
  std::string name(int chip) const;
  std::string fileName(int chip, std::string_view extension) const;
  // Chip `chip`'s image: its part of the run's bytes in their order, then the erased rest.
  void compose(std::span<const std::uint8_t> runBytes, int chip,
               std::vector<std::uint8_t>& image) const;

 private:
  std::uint32_t chipBytes_;
};

// What --chip was given: a size, or the reason it is none, without "tonerom: " or a line end.
struct ChipChoice {
  std::optional<std::uint32_t> chipBytes;  // none when refused
  std::string refusal;
  std::string_view part;  // the part's name ("27C512"), when a part was given
};

// "8KiB" to "512KiB", or the part names "27C64" to "27C040" (the C may be left out), in any
// case. A bare "K" names bytes to some and bits to others: refused with the readings it has.
ChipChoice parseChipSize(std::string_view text);

}  // namespace tonerom
