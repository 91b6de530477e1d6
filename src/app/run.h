// One run: what it owns from start-up to its ending, and its road from opening the input to
// the set's last progress line.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "app/ending.h"
#include "app/options.h"
#include "app/reason.h"
#include "console/prompt.h"
#include "conversion/images.h"
#include "conversion/listing.h"
#include "runtime/os.h"
#include "runtime/sample_file.h"
#include "runtime/session.h"
#include "runtime/status.h"

namespace tonerom {

// The rate of a RIFF WAVE input, as its format chunk tells it; the usual one for plain bytes.
std::uint32_t inputRate(std::span<const std::uint8_t> input);

struct Run {
  Run(Session& started, const RunSettings& runSettings)
      : settings(runSettings),
        session(started),
        console(started),
        input(started.env),
        listing(started.env),
        images(started.env, runSettings.images, runSettings.set, inputRate) {}

  // Opens the input and locks the directory against a second run: a lock held by another, or
  // refused for any other reason, is a failure; no run goes on without it. Standard output or
  // error that is the input itself refuses the run: it must write nothing. A missing input is
  // created only once the lock is held.
  Status open();
  // Asks for the two numbers and converts, and then writes the images: up to the first
  // failure or break.
  Status work();

  // The files the ending closes, those still open: the listing being written first, as it
  // holds unwritten lines.
  OpenFiles openFiles();
  // Standard output or error compared with the opened input: a refusal when either is it.
  Status refusalAsInput() const;
  // What no listing or image may be written over or removed.
  KeptFiles keptFiles() const;
  // The words on the input's first bytes, and on what of them the window keeps.
  void lookAtFirstBytes(std::span<const unsigned char> head, float low, float high);

  const RunSettings& settings;
  Session& session;
  Console console;
  SampleFile input;
  os::File directoryLock;  // released when the run is over
  BlockListing listing;    // the one being written, between its creation and its close
  BlockImages images;      // with images: the set's bytes until its images are written
};

// The whole run after the command line: start-up, the work, the ending. Returns the exit
// status. `standardDescriptors`: as for startUp. `directoryLock`, when open, is the lock the
// preparation of the input took, which the run keeps.
int performRun(Session& session, const RunSettings& settings,
               const os::Result<int>& standardDescriptors, os::File directoryLock = {});

}  // namespace tonerom
