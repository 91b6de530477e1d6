#include "conversion/images.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "conversion/earlier_set.h"
#include "conversion/listing.h"
#include "conversion/preview_wave.h"
#include "runtime/sample_file.h"
#include "runtime/set_replacement.h"
#include "runtime/signals.h"
#include "runtime/temporary_file.h"

namespace tonerom {
namespace {

// Why an image name cannot be replaced as a listing's would not be written: it is a
// directory, a read-only file, or the input or the transcript (which a rename would take away
// from under its other name, or from the shell's redirection). `exists`: whether the name is
// taken.
Status checkImageName(os::Env& env, const std::string& name, const KeptFiles& kept, Site site,
                      bool& exists) {
  const auto refused = [&](int error) {
    return fileFailure(env, FileOperation::CreateListing, name, error, nullptr, site);
  };
  const os::Result<os::FileStatus> found = env.linkStatus(name.c_str());
  exists = found.ok();
  if (!found.ok()) return found.error == ENOENT ? Status() : refused(found.error);
  const os::FileStatus& status = found.value;
  if (status.kind == os::FileStatus::Kind::Directory) return refused(EISDIR);
  if (status.kind != os::FileStatus::Kind::Regular) return {};  // a link or a node: replaced
  const auto is = [&](const std::optional<os::FileStatus>& other) {
    return other && status.sameFileAs(*other);
  };
  if (is(kept.input)) return keptFileRefusal(KeptFile::Input, site, name);
  if (is(kept.standardOutput)) return keptFileRefusal(KeptFile::StandardOutput, site, name);
  if (is(kept.standardError)) return keptFileRefusal(KeptFile::StandardError, site, name);
  // A read-only image is refused as a read-only listing is, though a rename could replace it.
  if (auto writable = env.mayWrite(name.c_str()); !writable.ok()) return refused(writable.error);
  return {};
}

}  // namespace

BlockImages::BlockImages(os::Env& env, ImageKinds kinds, ChipSet set, PreviewRate previewRate)
    : env_(env), kinds_(kinds), previewRate_(previewRate), layout_(set) {
  if (kinds_.any()) bytes_.resize(set.bytes());
  if (kinds_.preview) inputBytes_.resize(std::min(set.bytes(), kRunBytes));
}

void BlockImages::keepLine(std::size_t offset, std::span<const std::uint8_t, kValuesPerLine> values,
                           std::span<const std::uint8_t, kValuesPerLine> read) {
  std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  if (offset < inputBytes_.size()) {
    std::copy(read.begin(), read.end(), inputBytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
}

const BlockImages::MemberKind BlockImages::kMemberKinds[] = {
    {kBinImage, &ImageKinds::bin, &BlockImages::writeBin},
    {kHexImage, &ImageKinds::hex, &BlockImages::writeHex},
    {kPreview, &ImageKinds::preview, &BlockImages::writePreview},
    // The last to take its name: a set with its sheet is a whole set.
    {kSumSheet, nullptr, &BlockImages::writeSheet},
};

bool BlockImages::asks(const ImageKinds& kinds, const MemberKind& kind) {
  return kind.asked != nullptr ? kinds.*kind.asked : kinds.sheet();
}

std::vector<BlockImages::Member> BlockImages::members() const {
  std::vector<Member> all;
  const bool blockSized = layout_.chipBytes() == kSmallestChip;
  for (int chip = 0; chip < layout_.chips(); ++chip) {
    for (const MemberKind& kind : kMemberKinds) {
      if (kind.name.perChip && asks(kinds_, kind))
        all.push_back({&kind, chip, kind.name.name(chip, blockSized)});
    }
  }
  for (const MemberKind& kind : kMemberKinds) {
    if (!kind.name.perChip && asks(kinds_, kind))
      all.push_back({&kind, 0, kind.name.name(0, blockSized)});
  }
  return all;
}

std::vector<std::string> BlockImages::namesOf(const std::vector<Member>& members) {
  std::vector<std::string> names;
  names.reserve(members.size());
  for (const Member& member : members) names.push_back(member.name);
  return names;
}

namespace {

std::span<const unsigned char> textBytes(std::span<const char> chars) {
  return {reinterpret_cast<const unsigned char*>(chars.data()), chars.size()};
}

}  // namespace

os::Result<int> BlockImages::writeBin(int chip, TemporaryFile& temporary) {
  return temporary.write(layout_.chip(bytes_, chip));
}

os::Result<int> BlockImages::writeHex(int chip, TemporaryFile& temporary) {
  os::Result<int> written;
  composeIntelHexPieces(layout_.chip(bytes_, chip), hex_, [&](std::span<const char> piece) {
    written = temporary.write(textBytes(piece));
    return written.ok();
  });
  return written;
}

os::Result<int> BlockImages::writePreview(int /*chip*/, TemporaryFile& temporary) {
  const auto header =
      eightBitMonoWaveHeader(previewRate_(inputBytes_), static_cast<std::uint32_t>(bytes_.size()));
  if (auto written = temporary.write(header); !written.ok()) return written;
  // A set is a whole number of blocks: its data is never odd and needs no pad byte.
  return temporary.write(bytes_);
}

os::Result<int> BlockImages::writeSheet(int /*chip*/, TemporaryFile& temporary) {
  SumSheet sheet;
  chipSums_.clear();
  for (int chip = 0; chip < layout_.chips(); ++chip) {
    ChipSums& sums = chipSums_.emplace_back();
    sums.add(layout_.chip(bytes_, chip));
    sheet.addChip(layout_.name(chip), sums);
  }
  const std::string lines = sheet.text();
  return temporary.write(textBytes(lines));
}

Status BlockImages::writeSet(const KeptFiles& kept, os::File& directory) {
  const std::vector<Member> all = members();
  // A set that could not be completed is not begun.
  std::vector<NewMember> newMembers(all.size(), NewMember{nullptr, false});
  for (std::size_t index = 0; index < all.size(); ++index) {
    if (Status fit = checkImageName(env_, all[index].name, kept, Site::CheckImage,
                                    newMembers[index].targetExisted);
        !fit.ok()) {
      return fit;
    }
  }
  // One look at the directory, under the lock, for what a killed run left and for the members
  // of an earlier set; the lock's descriptor serves the syncs.
  auto names = env_.namesIn(".");
  removeLeftTemporaries(env_, names);
  constexpr Site kSyncSite = Site::SyncImages;

  // Held from the first temporary to the directory's sync: no signal can leave temporaries
  // behind or cut the renames in two. Declared before them, so that a failure removes the
  // temporaries before a signal that came meanwhile acts.
  const HeldSignals held(env_);
  std::vector<std::unique_ptr<TemporaryFile>> temporaries;
  for (const Member& member : all) {
    const std::string& name = member.name;
    auto& temporary = temporaries.emplace_back(std::make_unique<TemporaryFile>(env_, name, false));
    if (auto created = temporary->create(); !created.ok()) {
      return fileFailure(env_, FileOperation::CreateListing, name, created.error, nullptr,
                         Site::CreateImage);
    }
    if (auto written = (this->*member.kind->write)(member.chip, *temporary); !written.ok()) {
      return fileFailure(env_, FileOperation::Write, name, written.error, temporary->file().io(),
                         Site::WriteImage);
    }
    if (auto closed = temporary->close(); !closed.ok()) {
      return fileFailure(env_, FileOperation::Close, name, closed.error, nullptr, Site::CloseImage);
    }
  }
  // One sync for the whole set: cheaper than one per file on the file systems in use.
  if (auto synced = directory.syncFileSystem(); !synced.ok()) {
    return fileFailure(env_, FileOperation::Write, all.front().name, synced.error, nullptr,
                       kSyncSite);
  }
  for (std::size_t index = 0; index < all.size(); ++index) {
    newMembers[index].file = temporaries[index].get();
  }
  SetReplacement replacement(env_);
  if (const auto refused = replacement.takeNames(newMembers)) {
    return replacementFailure(*refused, all[refused->member].name);
  }
  (void)removeEarlierMembers(env_, layout_.set().blocks(), namesOf(all), kept, &names);
  if (auto synced = directory.sync(); !synced.ok()) {
    return fileFailure(env_, FileOperation::Write, ".", synced.error, nullptr, Site::SyncDirectory);
  }
  replacement.removeEarlierFiles();
  return {};
}

void BlockImages::removeEarlierSet(const KeptFiles& kept, os::File& directory) {
  // The run's listings are not synced either: a sync refused here fails nothing of the run.
  if (removeEarlierMembers(env_, layout_.set().blocks(), namesOf(members()), kept)) {
    (void)directory.sync();
  }
}

std::vector<ChipFigures> BlockImages::chipFigures(std::uint32_t& setCrc) const {
  std::vector<ChipFigures> figures;
  ChipSums set;
  const SetMemberName& image = kinds_.bin ? kBinImage : kHexImage;
  const bool blockSized = layout_.chipBytes() == kSmallestChip;
  for (int chip = 0; chip < layout_.chips(); ++chip) {
    const ChipSums& sums = chipSums_[static_cast<std::size_t>(chip)];
    set.append(sums);
    figures.push_back({image.name(chip, blockSized), static_cast<std::uint32_t>(sums.size()),
                       sums.sum16(), sums.crc32()});
  }
  setCrc = set.crc32();
  return figures;
}

Status BlockImages::replacementFailure(const ReplacementRefusal& refused, const std::string& name) {
  Failure failure = fileFailure(env_, FileOperation::CreateListing, name, refused.error, nullptr,
                                Site::RenameImage);
  if (refused.notPutBack.empty()) {
    failure.consequence =
        "the images, preview and sheet were left as they were (the listings hold this run's "
        "window)";
    return failure;
  }
  failure.consequence = "putting back " + refused.notPutBack + " failed too (" +
                        std::strerror(refused.undoError) +
                        "): the images, preview and sheet mix two sets";
  if (!refused.earlierFileKept.empty()) {
    failure.consequence +=
        " (the earlier " + refused.notPutBack + " is now " + refused.earlierFileKept + ")";
  }
  return failure;
}

}  // namespace tonerom
