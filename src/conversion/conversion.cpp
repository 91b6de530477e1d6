/*
 * Walks the set's positions once in ascending order, block by block and line by line, and turns
 * each line of bytes into one data line of that block's listing. A single position counter runs on
 * through all the blocks, so they have to be converted in order. Each step hands back a Status,
 * and the first bad one ends the whole run.
 */
#include "conversion/conversion.h"

#include <array>
#include <cstdint>
#include <string>

#include "runtime/blocks.h"
#include "runtime/directory_names.h"
#include "runtime/standard_output.h"

namespace tonerom {

// Positions are compared as floats: every one of them must be exact there.
static_assert(kLargestSet <= (1 << 24));

namespace {

struct Conversion {
  os::Env& env;
  SampleFile& input;
  BlockListing& listing;
  BlockImages& images;
  const KeptFiles& kept;
  float low;
  float high;
};

// `position` comes in at the block's first byte and is left one past its last, where the next call
// starts.
Status convertBlock(const Conversion& run, int block, std::int32_t& position) {
  BlockListing& listing = run.listing;
  // Blocks count from 1 but names from 0, in hexadecimal: block 17 becomes blck_10.asm.
  if (Status created = listing.create(blockListingName(block - 1), run.kept, Site::CreateListing);
      !created.ok()) {
    return created;
  }
  if (Status written = listing.writeLine(kOriginLine, Site::WriteOriginLine); !written.ok()) {
    return written;
  }
  std::array<std::uint8_t, kValuesPerLine> values{};
  std::array<std::uint8_t, kValuesPerLine> read{};  // as the input holds them
  for (int line = 0; line < kLinesPerBlock; ++line) {
    // Taken before the inner loop advances `position`: position 8193, the first of block 2, gives
    // address 8192.
    const auto lineAddress = static_cast<std::uint32_t>(position - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
      int byte = run.input.readSampleByte(position, Site::ReadSample);
      read[i] = static_cast<std::uint8_t>(byte);
      const auto exact = static_cast<float>(position);
      // With low 2.5 and high 4, positions 3 and 4 keep their bytes while 2 and 5 are filled.
      if (exact < run.low) byte = kFillValue;
      if (exact > run.high) byte = kFillValue;
      values[i] = static_cast<std::uint8_t>(byte);
      ++position;
    }
    // A failed read gave 0s: the line it belongs to is never written.
    if (!run.input.readStatus().ok()) return run.input.readStatus();
    if (run.images.wanted()) run.images.keepLine(lineAddress, values, read);
    Status written =
        listing.writeLine(composeDbLine(values, lineAddress).view(), Site::WriteDataLine);
    if (!written.ok()) return written;
  }
  if (Status written = listing.writeLine(kEndLine, Site::WriteEndLine); !written.ok()) {
    return written;
  }
  if (Status closed = listing.close(Site::CloseListing); !closed.ok()) return closed;
  // Comes after the close, so a block is reported only once its listing has closed without error.
  return writeConsoleText(run.env, formatProgressLine(block) + std::string(kLineEnd),
                          Site::ProgressLine);
}

}  // namespace

Status runConversion(os::Env& env, SampleFile& input, BlockListing& listing, BlockImages& images,
                     const KeptFiles& kept, ChipSet set, float low, float high) {
  const Conversion run{env, input, listing, images, kept, low, high};
  std::int32_t position = 1;
  for (int block = 1; block <= set.blocks(); ++block) {
    if (Status done = convertBlock(run, block, position); !done.ok()) return done;
  }
  return {};
}

}  // namespace tonerom
