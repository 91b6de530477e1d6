#include "conversion/images.h"

#include <cassert>
#include <cerrno>
#include <optional>

#include "conversion/listing.h"
#include "runtime/signals.h"

namespace tonerom {

std::string blockImageName(int blockIndex, std::string_view extension) {
  std::string name = blockListingName(blockIndex);
  return name.replace(name.size() - 3, 3, extension);
}

BlockImages::BlockImages(os::Env& env, ImageKinds kinds) : env_(env), kinds_(kinds) {
  if (!kinds_.any()) return;
  for (int block = 0; block < kBlocksPerRun; ++block) {
    if (kinds_.bin) names_.push_back(blockImageName(block, "bin"));
    if (kinds_.hex) names_.push_back(blockImageName(block, "hex"));
  }
}

void BlockImages::keepApart(const KeptFiles& kept) {
  if (!kinds_.any()) return;
  for (std::string& name : names_) {
    const os::Result<os::FileStatus> named = env_.linkStatus(name.c_str());
    if (!named.ok() || named.value.kind != os::FileStatus::Kind::Regular) continue;
    const auto is = [&](const std::optional<os::FileStatus>& other) {
      return other && named.value.sameFileAs(*other);
    };
    // Removing that name could take the input's only name or the transcript with it.
    if (is(kept.input) || is(kept.standardOutput) || is(kept.standardError)) name.clear();
  }
  prepareRemovals(names_);
}

BlockImages::~BlockImages() {
  if (kinds_.any()) forgetRemovals();
}

Status BlockImages::writeOne(const std::string& name, std::span<const unsigned char> bytes,
                             const KeptFiles& kept) {
  os::File file;
  // An image of the right size from an earlier run is overwritten in place: cheaper than
  // emptying it first, and the same bytes in the end.
  if (Status opened = openOwnFile(env_, name, kept, static_cast<std::int64_t>(bytes.size()),
                                  Site::CreateImage, file);
      !opened.ok()) {
    return opened;
  }
  auto written = file.write(bytes);
  // A short count is a full disk, as for a listing.
  const int error = !written.ok() ? written.error : written.value < bytes.size() ? ENOSPC : 0;
  if (error != 0) {
    const Failure failed =
        fileFailure(env_, FileOperation::Write, name, error, file.io(), Site::WriteImage);
    (void)file.close();
    return failed;
  }
  if (auto closed = file.close(); !closed.ok()) {
    return fileFailure(env_, FileOperation::Close, name, closed.error, nullptr, Site::CloseImage);
  }
  return {};
}

Status BlockImages::write(int blockIndex, const KeptFiles& kept) {
  assert(blockIndex == written_);
  if (kinds_.bin) {
    if (Status done = writeOne(blockImageName(blockIndex, "bin"), bytes_, kept); !done.ok()) {
      return done;
    }
  }
  if (kinds_.hex) {
    composeIntelHex(bytes_, hex_);
    const std::span<const unsigned char> text(reinterpret_cast<const unsigned char*>(hex_.data()),
                                              hex_.size());
    if (Status done = writeOne(blockImageName(blockIndex, "hex"), text, kept); !done.ok()) {
      return done;
    }
  }
  ++written_;
  setFirstRemoval(static_cast<std::size_t>(written_) * (kinds_.bin && kinds_.hex ? 2 : 1));
  return {};
}

void BlockImages::removeUnwritten() {
  const std::size_t perBlock = kinds_.bin && kinds_.hex ? 2 : 1;
  for (std::size_t i = static_cast<std::size_t>(written_) * perBlock; i < names_.size(); ++i) {
    if (names_[i].empty()) continue;  // kept apart
    // Missing is what should be; any other refusal leaves nothing better to do.
    (void)env_.unlink(names_[i].c_str());
  }
  forgetRemovals();
}

}  // namespace tonerom
