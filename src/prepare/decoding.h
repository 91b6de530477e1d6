// The decoding road of the sound module, without its sandbox: what the entry point runs once
// the process is shut in, and what the fuzz target runs on bytes in memory.
#pragma once

#include <span>
#include <string_view>

#include "prepare/prepare_abi.h"

namespace tonerom::prepare {

// The source read from `source`, a descriptor open for reading. 0 on success; otherwise 1, with
// the reason in the outcome.
int prepareFromDescriptor(int source, const ToneromPrepareRequest& request,
                          ToneromPrepareOutcome& outcome);
// The same from a whole file's bytes.
int prepareFromMemory(std::span<const unsigned char> bytes, const ToneromPrepareRequest& request,
                      ToneromPrepareOutcome& outcome);

// The reason set; returns 1.
int fail(ToneromPrepareOutcome& outcome, std::string_view reason);

}  // namespace tonerom::prepare
