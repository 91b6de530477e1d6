// An answer given on the command line in place of one typed at its prompt: taken as the same
// text piped in as one line would be, and shown as that line would leave the transcript.
#pragma once

#include <string>
#include <string_view>

#include "runtime/call_sites.h"
#include "runtime/os.h"
#include "runtime/status.h"

namespace tonerom {

struct GivenAnswer {
  bool accepted = false;
  float value = 0;  // when accepted
  // Else why not: the message the prompt would show ("Redo from start", "Overflow", ...), or
  // what keeps the text from being one answer line at all.
  std::string_view refusal;
};

// The text as one line of a piped answer: a control character would edit it or end it, and
// the editor would refuse more than an answer holds, so both are refused here.
GivenAnswer checkGivenAnswer(std::string_view text);

// The prompt, the answer and the line end, as a piped line leaves them on standard output, at
// a terminal too: nothing is edited, so no editor is shown.
Status showGivenAnswer(os::Env& env, std::string_view prompt, std::string_view text, Site caller);

}  // namespace tonerom
