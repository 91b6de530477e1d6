#include "conversion/conversion.h"

#include <array>
#include <cstdint>
#include <string>

#include "conversion/listing.h"
#include "runtime/standard_output.h"

namespace tonerom {

// Positions are compared as floats: every one of them must be exact there.
static_assert(kPositionsPerRun < (1 << 24));

namespace {

Status convertBlock(Run& run, int block, std::int32_t& position, float low, float high) {
  // Each names one place of the program; taken once rather than for every byte and line.
  const CallSite readSite = CallSite::here();
  const CallSite lineSite = CallSite::here();

  BlockListing& listing = run.listing;
  if (Status created = listing.create(blockListingName(block - 1), &run.input.status());
      !created.ok()) {
    return created;
  }
  if (Status written = listing.writeLine(kOriginLine); !written.ok()) return written;
  std::array<std::uint8_t, kValuesPerLine> values{};
  for (int line = 0; line < kLinesPerBlock; ++line) {
    const auto lineAddress = static_cast<std::uint32_t>(position - 1);
    for (std::uint8_t& value : values) {
      int byte = run.input.readSampleByte(position, readSite);
      const auto exact = static_cast<float>(position);
      if (exact < low) byte = kFillValue;
      if (exact > high) byte = kFillValue;
      value = static_cast<std::uint8_t>(byte);
      ++position;
    }
    // A failed read gave 0s: the line it belongs to is never written.
    if (!run.input.readStatus().ok()) return run.input.readStatus();
    Status written = listing.writeLine(composeDbLine(values, lineAddress).view(), lineSite);
    if (!written.ok()) return written;
  }
  if (Status written = listing.writeLine(kEndLine); !written.ok()) return written;
  if (Status closed = listing.close(); !closed.ok()) return closed;
  return writeConsoleText(run.session.env, formatProgressLine(block) + std::string(kLineEnd));
}

}  // namespace

Status runConversion(Run& run, float low, float high) {
  std::int32_t position = 1;
  for (int block = 1; block <= kBlocksPerRun; ++block) {
    if (Status done = convertBlock(run, block, position, low, high); !done.ok()) return done;
  }
  return {};
}

}  // namespace tonerom
