// The images beside the listings, for EPROM programmers: blck_X.bin, the 8192 bytes of the
// block, and blck_X.hex, the same as Intel HEX. Written only for a complete run, as one set:
// the run keeps every block's bytes, and after its sixteenth listing each image goes to a
// temporary of its own, the temporaries are made durable together, and only then do they take
// the images' names. A run that does not get that far leaves every image as it found it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "conversion/intel_hex.h"
#include "conversion/listing.h"
#include "runtime/blocks.h"
#include "runtime/os.h"
#include "runtime/status.h"

namespace tonerom {

struct ImageKinds {
  bool bin = false;
  bool hex = false;
  bool any() const { return bin || hex; }
};

// blockIndex 0 to 15 and "bin" or "hex": "blck_0.bin" ... "blck_F.hex".
std::string blockImageName(int blockIndex, std::string_view extension);

// Removes what a killed run or --prepare left of its temporaries in the current directory: of
// working.wav and of every image. Only under the directory's lock, where no other run can be
// writing them.
void removeLeftTemporaries(os::Env& env);

class BlockImages {
 public:
  // Room for every block's bytes when images are wanted: from the heap, as a run must fit a
  // small stack.
  BlockImages(os::Env& env, ImageKinds kinds);

  bool wanted() const { return kinds_.any(); }
  // The bytes of the block, blockIndex 0 to 15, filled line by line.
  std::span<std::uint8_t, kPositionsPerBlock> bytes(int blockIndex);
  // After the sixteenth listing: every image of the run. An image name that is a directory, a
  // read-only file, or one of the `kept` files (lstat, not followed) is refused before anything
  // is written. Then each image is written to a temporary of its own, one open at a time, the
  // temporaries are synced together, and they are renamed over their names (a symbolic link
  // is itself replaced) with the signals that end the process held back, and `directory` is
  // synced. A failure before the renames removes every temporary and changes no image.
  // `directory`: the run's lock on the current directory, or closed when it has none.
  Status writeSet(const KeptFiles& kept, os::File& directory);

 private:
  // The images by block, each block's in the order written.
  std::vector<std::string> names() const;
  // The bytes of the image of that name.
  std::span<const unsigned char> contents(std::size_t image);

  os::Env& env_;
  ImageKinds kinds_;
  std::vector<std::uint8_t> bytes_;  // of all sixteen blocks, when wanted
  IntelHexText hex_{};
};

}  // namespace tonerom
