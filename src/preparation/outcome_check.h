// What the sound module hands back, checked field by field before the tool uses any of it: the
// module runs a decoder of outside bytes, and a fault there must never become a write past a
// buffer or a figure that is not one.
#pragma once

#include <cstdint>
#include <string_view>

#include "prepare/prepare_abi.h"

namespace tonerom {

// The name of the first field of a successful outcome that is out of its range, or empty when
// all hold; the container's and the encoding's names must be plain text. `capacity`: the
// samples the request had room for.
std::string_view outcomeMismatch(const ToneromPrepareOutcome& outcome, std::uint32_t capacity);

// True when a failed outcome gives a reason: text, ended within its room, not empty.
bool failureExplained(const ToneromPrepareOutcome& outcome);

}  // namespace tonerom
