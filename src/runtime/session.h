// What a run learns about its surroundings at start-up and the settings it must give back: held
// by the run from its start-up to its ending.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/held_lines.h"
#include "runtime/os.h"
#include "runtime/signals.h"
#include "runtime/terminal.h"

namespace tonerom {

struct Session {
  // `term`: TERM as the environment gave it, empty when unset.
  Session(os::Env& system, std::string_view term) : env(system), term(term), terminal(system) {}

  // The tool's lines on standard error held from now for after the transcript's last line, or
  // not; anything an earlier run held dropped.
  void holdErrorLines(bool hold) {
    heldErrorLines().lines.clear();
    heldErrorLines().holding.store(hold);
  }
  // What was held written out, and no more holding.
  void writeHeldErrorLines() { tonerom::writeHeldErrorLines(env); }

  os::Env& env;
  const std::string term;
  Terminal terminal;
  SignalSettings signals;
  // The regular files standard output and standard error go to, found once at start-up: no
  // file of the run may be one of them.
  std::optional<os::FileStatus> standardOutputFile;
  std::optional<os::FileStatus> standardErrorFile;
};

}  // namespace tonerom
