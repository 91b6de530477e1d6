// The decoding road of the sound module, without its sandbox: what the entry point runs once
// the process is shut in, and what the fuzz target runs on bytes in memory.
#pragma once

#include <memory>
#include <string_view>

#include "prepare/prepare_abi.h"
#include "prepare/source.h"

namespace tonerom::prepare {

// Why the request cannot be met, before a byte of the source is read; empty when it can.
std::string_view requestRefused(const ToneromPrepareRequest& request);

// The road over a source opened (or refused) by one of the readers. 0 on success; otherwise
// 1, with the reason in the outcome.
int prepareSound(Source& source, const ToneromPrepareRequest& request,
                 ToneromPrepareOutcome& outcome);

// The request checked, then the source opened by `open` and read.
template <typename Open>
int prepareFrom(Open&& open, const ToneromPrepareRequest& request, ToneromPrepareOutcome& outcome);

// The reason set; returns 1.
int fail(ToneromPrepareOutcome& outcome, std::string_view reason);

template <typename Open>
int prepareFrom(Open&& open, const ToneromPrepareRequest& request, ToneromPrepareOutcome& outcome) {
  if (const auto refused = requestRefused(request); !refused.empty()) return fail(outcome, refused);
  const std::unique_ptr<Source> source = open();
  return prepareSound(*source, request, outcome);
}

}  // namespace tonerom::prepare
