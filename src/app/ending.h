// The endings of a run. Every one of them closes the files the run still has open, gives the
// key prompt after a failure or a break when the operator sits at the console, puts back what
// start-up found, and returns the exit status for the tool to end with.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "runtime/call_sites.h"
#include "runtime/session.h"
#include "runtime/status.h"

namespace tonerom {

// The report's exact bytes: CR LF, "<text> in module TONEROM  at address XXXX:XXXX", CR LF.
std::string fatalErrorReport(std::uint8_t number, Site site);

// The files the run still has open, in the order the ending closes them, each through its own
// close operation, which writes out what is buffered and releases the file even on failure. A
// fixed array: an ending out of memory allocates nothing.
class OpenFiles {
 public:
  using Close = std::function<Status()>;

  void add(Close close) {
    assert(count_ < closes_.size());
    closes_[count_++] = std::move(close);
  }
  std::span<const Close> closes() const { return std::span(closes_).first(count_); }

 private:
  std::array<Close, 2> closes_;
  std::size_t count_ = 0;
};

// The ending that `how` the run's work stopped calls for: a normal one, the failure report, the
// break's, or a refusal before the first prompt (without a word on standard output, which may
// go to the input itself; "tonerom: working.wav: REASON" on standard error when it may tell).
int endRunAfter(Session& session, const Status& how, const OpenFiles& files);

}  // namespace tonerom
