// Which reader of the sound module takes a source: its own for a plain PCM or float WAV file,
// which needs no library loaded, the sound file library's for anything else.
#pragma once

#include "info/wave_header.h"
#include "runtime/os.h"

namespace tonerom {

// A RIFF WAVE file, whole as far as its header goes, of a fmt chunk (of 16, 18 or 40 bytes)
// and then a data chunk, nothing else but a fact chunk of 4 bytes, of PCM at 8, 16, 24 or 32 bits
// or float at 32 or 64 (plain or extensible), its block align that of its channels (1 to 1024),
// holding at least one frame; the data may run past the end of the file, or have no size of its
// own.
bool isPlainWave(const WaveInfo& wave);

// The source's header read by position, leaving where it stands as it was: a regular file
// that isPlainWave. Anything that cannot be read so (a pipe, a FIFO, a device) is not.
bool isPlainWaveFile(os::FileIo& source);

}  // namespace tonerom
