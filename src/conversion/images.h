// The images beside the listings, for EPROM programmers: for each chip NAME.bin, its bytes,
// and NAME.hex, the same as Intel HEX (the 8 KiB chips are the blocks, blck_X.bin; larger ones
// chip_N.bin), then blck_preview.wav to hear them, and last the checksum sheet blck_sums.txt.
// Written only for a complete run, as one set:
// the run keeps every block's bytes, and after its sixteenth listing each image goes to a
// temporary of its own, the temporaries are made durable together, and only then do they take
// the images' names. A run that does not get that far leaves every image as it found it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/chip.h"
#include "conversion/intel_hex.h"
#include "conversion/listing.h"
#include "conversion/sums.h"
#include "runtime/blocks.h"
#include "runtime/directory_names.h"
#include "runtime/os.h"
#include "runtime/set_replacement.h"
#include "runtime/status.h"
#include "runtime/temporary_file.h"

namespace tonerom {

struct ImageKinds {
  bool bin = false;
  bool hex = false;
  bool preview = false;
  std::string_view part;  // the part --chip named, if it named one
  bool any() const { return bin || hex || preview; }
  // Every run that writes images for a programmer says what they sum to.
  bool sheet() const { return bin || hex; }
};

class BlockImages {
 public:
  // Room for the set's bytes when images are wanted: from the heap, as a run must fit a small
  // stack. `previewRate`: the preview's rate, from the input's bytes as the run read them,
  // before the window.
  using PreviewRate = std::uint32_t (*)(std::span<const std::uint8_t> input);
  BlockImages(os::Env& env, ImageKinds kinds, ChipSet set, PreviewRate previewRate);

  bool wanted() const { return kinds_.any(); }
  // The bytes of the DB line at `offset` in the set: with the window applied, and, for the
  // preview's rate, as the input holds them (only those of the first 131072 positions, where a
  // header is looked for).
  void keepLine(std::size_t offset, std::span<const std::uint8_t, kValuesPerLine> values,
                std::span<const std::uint8_t, kValuesPerLine> read);
  // After the last listing: every image of the run. An image name that is a directory, a
  // read-only file, or one of the `kept` files (lstat, not followed) is refused before anything
  // is written. Then each image is written to a temporary of its own, one open at a time, the
  // temporaries are synced together, and, with the signals that end the process held back,
  // they take their names all or nothing (each exchanged with the file it replaces, a
  // symbolic link itself; a refusal puts back every name taken before it), `directory` is
  // synced, and the files they replaced are removed. A failure changes no image.
  // `directory`: the run's lock on the current directory, which every run holds. The members of
  // an earlier set that this one does not have are removed after the renames
  // (conversion/earlier_set.h).
  Status writeSet(const KeptFiles& kept, os::File& directory);
  // For a run without images or preview, after the last listing's close: the members of an
  // earlier set go, under the lock (`directory`), which is then synced when any went.
  void removeEarlierSet(const KeptFiles& kept, os::File& directory);
  // After writeSet, for a set with a sheet: each chip's image a programmer takes, .bin (or .hex
  // when only HEX is written), with the figures the sheet gives it; `setCrc` the whole set's.
  std::vector<ChipFigures> chipFigures(std::uint32_t& setCrc) const;

 private:
  // What a set can hold, in the order each chip's are written, then the others': the name, what
  // asks for it (none: the sheet, which any image for a programmer asks for), and how its bytes
  // are made, of a chip or of the whole set.
  struct MemberKind {
    SetMemberName name;
    bool ImageKinds::*asked = nullptr;
    // Writes the member's bytes in pieces: a set holds up to 8 MiB.
    os::Result<int> (BlockImages::*write)(int chip, TemporaryFile& temporary) = nullptr;
  };
  static const MemberKind kMemberKinds[];

  // A member of the set: a chip's image of one kind, the preview, or the sheet.
  struct Member {
    const MemberKind* kind;
    int chip;  // of the members one a chip
    std::string name;
  };
  static bool asks(const ImageKinds& kinds, const MemberKind& kind);
  // The images by chip, each chip's in the order written, then the preview, the sheet last.
  std::vector<Member> members() const;
  static std::vector<std::string> namesOf(const std::vector<Member>& members);
  os::Result<int> writeBin(int chip, TemporaryFile& temporary);
  os::Result<int> writeHex(int chip, TemporaryFile& temporary);
  os::Result<int> writePreview(int chip, TemporaryFile& temporary);
  os::Result<int> writeSheet(int chip, TemporaryFile& temporary);
  // A refused rename of `name`, after the undo: the member, and what the undo left.
  Status replacementFailure(const ReplacementRefusal& refused, const std::string& name);

  os::Env& env_;
  ImageKinds kinds_;
  PreviewRate previewRate_;
  ChipLayout layout_;
  std::vector<std::uint8_t> bytes_;       // of the whole set, when wanted
  std::vector<std::uint8_t> inputBytes_;  // the first of them as read, for the preview
  std::vector<char> hex_;                 // one piece of a HEX image
  std::vector<ChipSums> chipSums_;        // each chip's, as the sheet was written with them
};

}  // namespace tonerom
