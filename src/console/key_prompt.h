// "Hit any key to return to system".
#pragma once

#include "runtime/session.h"

namespace tonerom {

// Waits for one key pressed after a short pause, discarding everything typed before. Standard
// input and output must both be the terminal.
void waitForKeyPrompt(Session& session);

}  // namespace tonerom
