// One run: what it owns from start-up to its ending, and the conversion of the first 131072
// input positions into the sixteen block listings.
#pragma once

#include <cstdint>
#include <vector>

#include "console/prompt.h"
#include "conversion/listing.h"
#include "runtime/blocks.h"
#include "runtime/sample_file.h"
#include "runtime/session.h"
#include "runtime/status.h"

namespace tonerom {

struct Run {
  explicit Run(Session& started)
      : session(started), console(started), input(started.env), listing(started.env) {}

  // The files the ending closes, those still open: the listing being written first, as it
  // holds unwritten lines.
  std::vector<CloseAtEnding> openFiles() {
    std::vector<CloseAtEnding> files;
    if (listing.isOpen()) files.emplace_back([this] { return listing.closeAtEnding(); });
    if (input.isOpen()) files.emplace_back([this] { return input.closeAtEnding(); });
    return files;
  }

  Session& session;
  Console console;
  SampleFile input;
  BlockListing listing;  // the one being written, between its creation and its close
};

// Keeps the byte at position p when low <= p <= high, compared on the exact float values, and
// writes 128 in its place otherwise. Every position is read, whatever the window. Returns after
// the sixteenth progress line, or at the first failure.
Status runConversion(Run& run, float low, float high);

}  // namespace tonerom
