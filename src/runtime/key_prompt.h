#pragma once

namespace tonerom {

// "Hit any key to return to system": waits for one key pressed after a short pause, discarding
// everything typed before. Standard input and output must both be the terminal.
void waitForKeyPrompt();

}  // namespace tonerom
