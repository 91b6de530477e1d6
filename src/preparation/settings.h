// What the command line asks of --prepare: the module's request, as typed values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "prepare/prepare_abi.h"
#include "runtime/blocks.h"

namespace tonerom {

// The set the preparation fills, from --chip and --chips: its bytes less the header are the
// capacity, and the summary tells it when it was named.
struct FilledSet {
  ChipSet set;
  bool named = false;
  std::string_view part;  // the part --chip named, as the table has it; empty for a size
};

// How the level is set: one way at a time.
enum class Level { Default, Normalize, Keep, Gain };

struct PrepareSettings {
  std::string source;  // "-": standard input
  // Samples per second; 0: the default; ToneromPrepareFillRate: the rate that just fits.
  std::uint32_t rate = 0;
  Level level = Level::Default;
  double gainDb = 0.0;        // with Level::Gain
  std::uint32_t channel = 0;  // 1-based: that channel alone; 0: the mix
  bool holdEq = false;        // the treble a DAC that holds each sample loses, made up
  bool gateOff = false;       // the dither kept everywhere, no exact silence made
  double gateDb = 0.0;        // the gate's threshold in dBFS of the output; 0: the default
  std::uint32_t rcHz = 0;     // the corner of an RC after the DAC, made up with the hold; 0
  double limitDb = 0.0;       // dB driven into the limiter after the level; 0: none
  bool force = false;         // an existing working.wav replaced
  FilledSet filled;
};

}  // namespace tonerom
