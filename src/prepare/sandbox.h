// The child that decodes, shut in before it reads a byte of the source: a crafted sound file
// that takes over a decoder finds no file to open, no descriptor but its own two, no socket, no
// program to start, and a limit on memory and time.
#pragma once

namespace tonerom::prepare {

// Shuts this process in: every descriptor but `source`, `notice` (none when negative) and 2
// closed, 2 on /dev/null, the limits lowered, and a filter that lets through what decoding
// `source` needs and writes to `notice`, which must be on the descriptors of the module's ABI.
// It ends with `parent`. Null when done; otherwise why not, and the process must decode nothing.
const char* enterSandbox(int source, int notice, int parent);

}  // namespace tonerom::prepare
