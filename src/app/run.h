// One run: what it owns from start-up to its ending, and its road from opening the input to
// the sixteenth progress line.
#pragma once

#include <vector>

#include "app/ending.h"
#include "console/prompt.h"
#include "conversion/images.h"
#include "conversion/listing.h"
#include "runtime/sample_file.h"
#include "runtime/session.h"
#include "runtime/status.h"

namespace tonerom {

struct Run {
  Run(Session& started, ImageKinds imageKinds)
      : session(started),
        console(started),
        input(started.env),
        listing(started.env),
        images(started.env, imageKinds) {}

  // Opens the input, asks for the two numbers and converts: up to the first failure or break.
  Status work();

  // The files the ending closes, those still open: the listing being written first, as it
  // holds unwritten lines.
  std::vector<CloseAtEnding> openFiles();

  Session& session;
  Console console;
  SampleFile input;
  BlockListing listing;  // the one being written, between its creation and its close
  BlockImages images;    // with --bin or --hex
};

// The whole run after the command line: start-up, the work, the ending. Returns the exit
// status.
int performRun(Session& session, ImageKinds images);

}  // namespace tonerom
