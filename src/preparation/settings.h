// What the command line asks of --prepare: the module's request, as typed values.
#pragma once

#include <cstdint>
#include <string>

#include "prepare/prepare_abi.h"

namespace tonerom {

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
  bool force = false;         // an existing working.wav replaced
};

}  // namespace tonerom
