// Working storage: memory kept in reserve from the start, so that an allocation that finds no
// memory can always end the run through its ending instead of aborting it.
#pragma once

namespace tonerom {

// Puts the reserve aside and has every allocation that fails from now on give it back and
// throw std::bad_alloc, which the run turns into "Out of memory". False when there is not even
// memory for the reserve: the tool then ends with the start-up report "Out of memory".
[[nodiscard]] bool setUpWorkingStorage();

}  // namespace tonerom
