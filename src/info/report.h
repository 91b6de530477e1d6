// The text of `tonerom --info`: what a run would make of the input, and the answers that keep
// exactly its sound data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "info/wave_header.h"
#include "runtime/blocks.h"

namespace tonerom {

struct ReportStyle {
  bool utf8 = false;   // block characters in the overview; otherwise ASCII only
  bool color = false;  // ANSI colour; otherwise no escape sequence at all
};

// Every line of the report fits in this many columns.
inline constexpr std::size_t kReportColumns = 80;
inline constexpr int kOverviewCells = 48;  // per block row

// The whole report, lines ended by "\n", for a run over `set`, one overview row per listing.
// `wave` is what readWaveHeader found in `source`; the bytes of the set's positions that the
// file holds are read from `source` in large pieces.
std::string composeInfoReport(ByteSource& source, const WaveInfo& wave, ReportStyle style,
                              ChipSet set = {});

// Columns a line takes at a terminal: code points, not counting ANSI escape sequences.
std::size_t displayColumns(std::string_view line);

}  // namespace tonerom
