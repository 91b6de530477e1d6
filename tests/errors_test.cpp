/*
 * Checks in tables how failures become run-time error numbers and how those numbers become message
 * text. A SystemFailure carries the operation, the errno, the device and whether the directory has
 * gone, and runtimeErrorFor must weigh them together, because the same errno gives different
 * numbers in different rows. Hardware failures are also tried directly, where only the kind of
 * failure and the device count. The loops use EXPECT rather than ASSERT, so one wrong row does not
 * hide those after it.
 */
#include "runtime/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tonerom {
namespace {

// Numbers without a text of their own, here 0, 1, 52 and 255, must yield the common fallback text.
TEST(MessageTable, EveryNumberHasItsText) {
  const struct {
    int number;
    std::string_view text;
  } cases[] = {
      {6, "Overflow"},
      {7, "Out of memory"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {53, "File not found"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad record number"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {73, "Advanced feature unavailable"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {52, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const auto& c : cases) {
    // The lookup takes eight bits, so a row must stay within 0 to 255: 256 would be looked up as
    // 0. The int is streamed because a std::uint8_t would print as a character.
    EXPECT_EQ(messageText(static_cast<std::uint8_t>(c.number)), c.text) << c.number;
  }
}

using Op = FileOperation;
constexpr Device kDisk = Device::Disk;
constexpr Device kChar = Device::Character;

// ENOSPC shows why the errno alone cannot decide: creating a file gives 67, writing to a disk 61
// and writing to a character device 57.
TEST(ErrorMapping, SystemRefusalsBecomeRunTimeErrors) {
  const struct {
    Op operation;
    int error;
    Device device;
    // Separates two meanings of ENOENT on a creation: 53 while the directory exists, 76 once it
    // has gone. ENOTDIR gives 76 even with this false.
    bool directoryGone;
    int expected;
  } cases[] = {
      // Not found: the creation reports it, or the directory itself has gone.
      {Op::CreateInput, ENOENT, kDisk, false, 53},
      {Op::ReopenInput, ENOENT, kDisk, false, 53},
      {Op::CreateListing, ENOENT, kDisk, false, 53},
      {Op::CreateInput, ENOENT, kDisk, true, 76},
      {Op::CreateListing, ENOENT, kDisk, true, 76},
      {Op::OpenInput, ENOTDIR, kDisk, false, 76},
      {Op::CreateListing, ENOTDIR, kDisk, false, 76},
      // Access refused.
      {Op::OpenInput, EACCES, kDisk, false, 75},
      {Op::OpenInput, EISDIR, kDisk, false, 75},
      {Op::OpenInput, ELOOP, kDisk, false, 75},
      {Op::CreateListing, EACCES, kDisk, false, 75},
      {Op::CreateListing, EPERM, kDisk, false, 75},
      {Op::CreateListing, EISDIR, kDisk, false, 75},
      // Held by another program, or a write-protected medium.
      {Op::CreateListing, ETXTBSY, kDisk, false, 70},
      {Op::OpenInput, EBUSY, kDisk, false, 70},
      {Op::Read, EAGAIN, kDisk, false, 70},
      {Op::CreateInput, EROFS, kDisk, false, 70},
      {Op::CreateListing, EROFS, kDisk, false, 70},
      // No free handle: the input's open and a listing's creation differ.
      {Op::OpenInput, EMFILE, kDisk, false, 75},
      {Op::ReopenInput, ENFILE, kDisk, false, 75},
      {Op::CreateListing, EMFILE, kDisk, false, 67},
      {Op::CreateListing, ENFILE, kDisk, false, 67},
      // No room for the new entry.
      {Op::CreateInput, ENOSPC, kDisk, false, 67},
      {Op::CreateListing, EDQUOT, kDisk, false, 67},
      // A write the disk does not take in full.
      {Op::Write, ENOSPC, kDisk, false, 61},
      {Op::Write, EDQUOT, kDisk, false, 61},
      {Op::Write, EFBIG, kDisk, false, 61},
      {Op::Write, ENOSPC, kChar, false, 57},
      {Op::Close, ENOSPC, kDisk, false, 61},
      {Op::Close, EDQUOT, kDisk, false, 61},
      // Device failures.
      {Op::Read, EIO, kDisk, false, 57},
      {Op::Write, EIO, kDisk, false, 57},
      {Op::Close, EIO, kDisk, false, 57},
      {Op::OpenInput, ENXIO, kDisk, false, 68},
      {Op::Read, ENODEV, kChar, false, 68},
      {Op::Read, ENOMEDIUM, kDisk, false, 71},
      {Op::Read, ENOMEDIUM, kChar, false, 24},
      {Op::Read, EMEDIUMTYPE, kDisk, false, 72},
      {Op::Read, EMEDIUMTYPE, kChar, false, 57},
      // Setting the read position.
      {Op::Read, ESPIPE, kDisk, false, 63},
      {Op::Read, EINVAL, kDisk, false, 63},
      {Op::Read, ESPIPE, kChar, false, 63},
      {Op::OpenInput, ENOMEM, kDisk, false, 7},
      {Op::CreateListing, ENOMEM, kDisk, false, 7},
      // Anything else: by device, and by which file is being created.
      {Op::Read, EBADF, kDisk, false, 75},
      {Op::Write, EBADF, kDisk, false, 75},
      {Op::Close, EBADF, kDisk, false, 75},
      {Op::Read, EBADF, kChar, false, 57},
      {Op::Write, EPERM, kChar, false, 57},
      {Op::OpenInput, EOVERFLOW, kDisk, false, 75},
      {Op::CreateInput, EINVAL, kDisk, false, 75},
      {Op::CreateListing, EINVAL, kDisk, false, 67},
  };
  for (const auto& c : cases) {
    // The braces fill SystemFailure by position, so this order must follow its declaration.
    const SystemFailure failure{c.operation, c.error, c.device, c.directoryGone};
    // Rows have no names, so the message spells out the inputs; the operation appears as its
    // enumerator value.
    EXPECT_EQ(static_cast<int>(runtimeErrorFor(failure)), c.expected)
        << "operation " << static_cast<int>(c.operation) << ", errno " << c.error
        << (c.device == kChar ? ", character device" : ", disk")
        << (c.directoryGone ? ", directory gone" : "");
  }
}

// The device matters only for NotReady (71 or 24) and UnknownMedia (72 or 57), the same pairs that
// ENOMEDIUM and EMEDIUMTYPE give for reads above.
TEST(ErrorMapping, HardwareFailuresByDevice) {
  const struct {
    HardwareFailure failure;
    int disk;
    int character;
  } cases[] = {
      {HardwareFailure::WriteProtected, 70, 70}, {HardwareFailure::UnknownUnit, 68, 68},
      {HardwareFailure::OutOfPaper, 27, 27},     {HardwareFailure::WriteFault, 25, 25},
      {HardwareFailure::NotReady, 71, 24},       {HardwareFailure::UnknownMedia, 72, 57},
      {HardwareFailure::Other, 57, 57},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(hardwareFailureNumber(c.failure, kDisk)), c.disk);
    EXPECT_EQ(static_cast<int>(hardwareFailureNumber(c.failure, kChar)), c.character);
  }
  // ENOSPC must not count as a hardware failure, although a write to a character device that meets
  // it still ends as 57, the number of HardwareFailure::Other.
  EXPECT_TRUE(isHardwareFailure(EIO));
  EXPECT_FALSE(isHardwareFailure(ENOSPC));
  EXPECT_FALSE(isHardwareFailure(EPIPE));
}

}  // namespace
}  // namespace tonerom
