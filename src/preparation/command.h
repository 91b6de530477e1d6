// --prepare: working.wav from any sound file, as a run reads it best, through the tool's sound
// module. The old file is replaced in one step or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "preparation/module_place.h"
#include "preparation/settings.h"
#include "runtime/os.h"

namespace tonerom {

// What a run after the preparation, in the same command, takes over from it.
struct PreparedInput {
  os::File directoryLock;     // held on into the run, when it was taken
  std::uint32_t samples = 0;  // of sound in working.wav, after its header
};

// Why --prepare ended before its summary was told, as its line on standard error says it.
struct PrepareFailure {
  // Whose name the line begins with, and whether it ends saying that nothing was changed.
  enum class Says { Alone, OfSource, OfSourceUnchanged, OfInputUnchanged };
  Says says = Says::Alone;
  std::string what;
  std::string before;  // a line of its own before it, when something was done after all
};

// The loader's refusal of the module in the words that mend it: "libsndfile.so.1 is missing;
// apt-get install libsndfile1 installs it" for "libsndfile.so.1: cannot open shared object
// file: No such file or directory". A library of no package known here gets "apt-get install
// -f", which installs what the tool's package depends on; any other reason is the loader's own.
std::string moduleLoadReason(std::string_view loaderReason);

// Room on the stack for --prepare and its decoder: the soft limit raised where the hard one
// allows. False after a line that names the limit, where it does not.
bool roomForPreparing(os::Env& env);

// Nothing once working.wav is written and its summary told; else what failed, its line on
// standard error written already, naming the file and the reason. The sound module is looked
// for where `modules` says (preparation/module_place.h). With `then`, the lock is handed over
// to it rather than released.
// Whether a source, opened, is a plain WAV file that the module's own reader takes, which loads
// no sound library: told by its header, which the WAV header's floor reads.
using PlainWaveTest = bool (*)(os::FileIo& source);

[[nodiscard]] std::optional<PrepareFailure> prepareInput(os::Env& env,
                                                         const PrepareSettings& settings,
                                                         PlainWaveTest isPlainWave,
                                                         const ModulePlace& modules = {},
                                                         PreparedInput* then = nullptr);

}  // namespace tonerom
