// The files to burn, told once a run has written its sheet: the chips' images with the figures
// a programmer shows for them, so that nobody has to open the sheet to find them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/sums.h"

namespace tonerom {

// "burn chip_0.bin (27C512, 64 KiB, sum FDFC, CRC-32 7CE38ED3)" for each of up to four chips,
// `part` named only when the command line named one; more chips in one line, "burn blck_0.bin
// ... blck_F.bin (sixteen 8 KiB images)"; then, for two or more, "set of 2, CRC-32 ...;
// blck_sums.txt holds the figures".
std::vector<std::string> burnLines(std::span<const ChipFigures> chips, std::string_view part,
                                   std::uint32_t setCrc);

}  // namespace tonerom
