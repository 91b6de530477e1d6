// The conversion of the set's input positions, 1 to its size, into its block listings.
#pragma once

#include "conversion/images.h"
#include "conversion/listing.h"
#include "runtime/os.h"
#include "runtime/sample_file.h"
#include "runtime/status.h"

namespace tonerom {

// Keeps the byte at position p when low <= p <= high, compared on the exact float values, and
// writes 128 in its place otherwise. Every position is read, whatever the window. Each block
// is written through `listing`, which stays open after a failure for the ending to close, and
// never over one of the `kept` files; the progress lines go to standard output. With `images`
// wanted, each block's bytes are kept there for the images, which the run writes after it.
// Returns after the set's last progress line, or at the first failure.
Status runConversion(os::Env& env, SampleFile& input, BlockListing& listing, BlockImages& images,
                     const KeptFiles& kept, ChipSet set, float low, float high);

}  // namespace tonerom
