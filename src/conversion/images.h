// The images beside the listings, for EPROM programmers: blck_X.bin, the 8192 bytes of the
// block, and blck_X.hex, the same as Intel HEX. Each is written in one write once its block is
// complete, with the care the listings get.
#pragma once

#include <array>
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

class BlockImages {
 public:
  BlockImages(os::Env& env, ImageKinds kinds);
  BlockImages(const BlockImages&) = delete;
  BlockImages& operator=(const BlockImages&) = delete;
  ~BlockImages();

  bool wanted() const { return kinds_.any(); }
  // From now until the images are all written, a signal that ends the process removes those of
  // the blocks not yet written: they would be left from an earlier run. A name that is a
  // `kept` file is never removed, neither then nor by removeUnwritten.
  void keepApart(const KeptFiles& kept);
  // The block being converted, filled line by line.
  std::span<std::uint8_t, kPositionsPerBlock> bytes() { return bytes_; }
  // Writes the images of the block whose bytes were filled, blockIndex 0 to 15. A listing, a
  // link or a `kept` file of that name is never written through.
  Status write(int blockIndex, const KeptFiles& kept);
  // After a failure or a break: the images of the blocks from the first one not written on,
  // which an earlier run may have left, are removed.
  void removeUnwritten();

 private:
  Status writeOne(const std::string& name, std::span<const unsigned char> bytes,
                  const KeptFiles& kept);

  os::Env& env_;
  ImageKinds kinds_;
  std::vector<std::string> names_;  // by block, each block's in the order written; "" kept apart
  int written_ = 0;                 // blocks whose images are complete
  std::array<std::uint8_t, kPositionsPerBlock> bytes_{};
  IntelHexText hex_{};
};

}  // namespace tonerom
