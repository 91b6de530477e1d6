// The EPROMs the run's bytes are burnt into: their size and number from the command line, which
// bytes each holds and what each is called.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/blocks.h"
#include "runtime/directory_names.h"

namespace tonerom {

inline constexpr std::uint32_t kRunBytes = static_cast<std::uint32_t>(kPositionsPerRun);
inline constexpr std::uint32_t kSmallestChip = static_cast<std::uint32_t>(kPositionsPerBlock);
inline constexpr std::uint32_t kLargestChip = 1024U * 1024U;
class ChipLayout {
 public:
  // Chips of a power of two from 8 KiB to 1 MiB, at most 8 MiB in all.
  explicit ChipLayout(ChipSet set);

  const ChipSet& set() const { return set_; }
  std::uint32_t chipBytes() const { return set_.chipBytes; }
  int chips() const { return static_cast<int>(set_.chips); }
  // The 8 KiB chips are the blocks and keep their names, "blck_0" on; the others are "chip_0"
  // to "chip_63".
  std::string name(int chip) const;
  std::string fileName(int chip, std::string_view extension) const;
  // Chip `chip`'s part of the set's bytes, every byte of it the run's.
  std::span<const std::uint8_t> chip(std::span<const std::uint8_t> setBytes, int chip) const;

 private:
  ChipSet set_;
};

// What --chip was given: a size, or the reason it is none, without "tonerom: " or a line end.
struct ChipChoice {
  std::optional<std::uint32_t> chipBytes;  // none when refused
  std::string refusal;
  std::string_view part;  // the part's name in the table ("27C512"), when a part was given
};

// "8KiB" to "1MiB" ("1024KiB" too), or a part as its number is printed on it ("27C512",
// "M27C512-12", "SST39SF040-70-4C-PHE"), in any case. A bare "K" or "M" names bytes to some and
// bits to others: refused with the readings it has.
ChipChoice parseChipSize(std::string_view text);

// What --chips was given: 1 to 64, or 0 and the reason.
struct ChipCount {
  std::uint32_t chips = 0;
  std::string refusal;
};
ChipCount parseChipCount(std::string_view text);

// The set a command line names with --chip SIZE and --chips N, each as given (nullopt where
// absent): without --chips as many chips as the 131072 bytes of a plain run take, or one chip
// larger than those; without --chip chips of 8 KiB. Refused above 8 MiB.
struct ChipSetChoice {
  ChipSet set;
  std::string refusal;    // empty when the set is one
  std::string_view part;  // as for ChipChoice
};
ChipSetChoice chipSetFor(std::optional<std::string_view> chip,
                         std::optional<std::string_view> chips);

}  // namespace tonerom
