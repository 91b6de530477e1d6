// The bytes of an open file as the header reader takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "info/wave_header.h"
#include "runtime/os.h"

namespace tonerom {

// Read by offset through the system layer; a short count only where a read failed.
class FileBytes final : public ByteSource {
 public:
  FileBytes(os::FileIo& file, std::uint64_t size) : file_(file), size_(size) {}

  std::uint64_t size() const override { return size_; }

  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> into) override {
    std::size_t filled = 0;
    while (filled < into.size()) {
      auto got = file_.readAt(into.subspan(filled), static_cast<std::int64_t>(offset + filled));
      if (!got.ok() || got.value == 0) break;
      filled += got.value;
    }
    return filled;
  }

 private:
  os::FileIo& file_;
  std::uint64_t size_;
};

}  // namespace tonerom
