#include "conversion/run.h"

#include <array>
#include <cstdint>
#include <string>

#include "conversion/listing.h"
#include "runtime/standard_output.h"

namespace tonerom {

static_assert(kBlocksPerRun * kLinesPerBlock * kValuesPerLine == kPositionsPerRun);
// Positions are compared as floats: every one of them must be exact there.
static_assert(kPositionsPerRun < (1 << 24));

void runConversion(SampleFile& input, float low, float high) {
  // Each names one place of the program; taken once rather than for every byte and line.
  const CallSite readSite = CallSite::here();
  const CallSite lineSite = CallSite::here();

  std::int32_t position = 1;
  std::array<std::uint8_t, kValuesPerLine> values{};
  for (int block = 1; block <= kBlocksPerRun; ++block) {
    BlockListing listing;
    listing.create(blockListingName(block - 1));
    listing.writeLine(kOriginLine);
    for (int line = 0; line < kLinesPerBlock; ++line) {
      const auto lineAddress = static_cast<std::uint32_t>(position - 1);
      for (std::uint8_t& value : values) {
        int byte = input.readSampleByte(position, readSite);
        const auto exact = static_cast<float>(position);
        if (exact < low) byte = kFillValue;
        if (exact > high) byte = kFillValue;
        value = static_cast<std::uint8_t>(byte);
        ++position;
      }
      listing.writeLine(composeDbLine(values, lineAddress).view(), lineSite);
    }
    listing.writeLine(kEndLine);
    listing.close();
    writeConsoleText(formatProgressLine(block) + std::string(kLineEnd));
  }
}

}  // namespace tonerom
