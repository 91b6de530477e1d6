/*
 * Numbers run-time errors and gives them their texts. A refusal by the system goes down the rows
 * of one table, and the first row that fits decides: it holds a fixed number, a device failure
 * that hardwareFailureNumber turns into a number by device, or the mark for a vanished file.
 * isHardwareFailure reads the same rows, so both answers come from one list.
 */
#include "runtime/errors.h"

#include <array>
#include <cerrno>
#include <optional>
#include <utility>

namespace tonerom {
namespace {

struct Message {
  RuntimeError number;
  std::string_view text;
};

constexpr Message kMessages[] = {
    {RuntimeError::Overflow, "Overflow"},
    {RuntimeError::OutOfMemory, "Out of memory"},
    {RuntimeError::TypeMismatch, "Type mismatch"},
    {RuntimeError::OutOfStringSpace, "Out of string space"},
    {RuntimeError::DeviceTimeout, "Device timeout"},
    {RuntimeError::DeviceFault, "Device fault"},
    {RuntimeError::OutOfPaper, "Out of paper"},
    {RuntimeError::FileNotFound, "File not found"},
    {RuntimeError::DeviceIOError, "Device I/O error"},
    {RuntimeError::DiskFull, "Disk full"},
    {RuntimeError::InputPastEndOfFile, "Input past end of file"},
    {RuntimeError::BadRecordNumber, "Bad record number"},
    {RuntimeError::TooManyFiles, "Too many files"},
    {RuntimeError::DeviceUnavailable, "Device unavailable"},
    {RuntimeError::PermissionDenied, "Permission denied"},
    {RuntimeError::DiskNotReady, "Disk not ready"},
    {RuntimeError::DiskMediaError, "Disk-media error"},
    {RuntimeError::AdvancedFeatureUnavailable, "Advanced feature unavailable"},
    {RuntimeError::PathFileAccessError, "Path/File access error"},
    {RuntimeError::PathNotFound, "Path not found"},
};

using OperationSet = unsigned;

// Each operation gets one bit by its place in the enumeration: Read is the fifth, with value 4, so
// its bit is 1 << 4 = 16. Reordering the enumerators changes the bits but not the sets built from
// them.
constexpr OperationSet bit(FileOperation operation) {
  return 1u << static_cast<unsigned>(operation);
}

constexpr OperationSet kInputOpens = bit(FileOperation::OpenInput) |
                                     bit(FileOperation::CreateInput) |
                                     bit(FileOperation::ReopenInput);
constexpr OperationSet kCreations =
    bit(FileOperation::CreateInput) | bit(FileOperation::CreateListing);
constexpr OperationSet kOpens = kInputOpens | bit(FileOperation::CreateListing);
constexpr OperationSet kTransfers =
    bit(FileOperation::Read) | bit(FileOperation::Write) | bit(FileOperation::Close);
// Has all bits set, so an operation added to the enumeration is included without a change here.
constexpr OperationSet kAny = ~0u;

// What a row yields: a number, a device failure to be numbered by its device, or the number
// for a file that vanished, which depends on whether the directory went with it.
struct Numbering {
  // A row fills in one of the three. runtimeErrorFor looks at hardware and notFound first and
  // takes the number otherwise, so a row with neither must have one.
  std::optional<RuntimeError> number;
  std::optional<HardwareFailure> hardware;
  bool notFound = false;
};

constexpr Numbering number(RuntimeError value) {
  return {value, std::nullopt};
}
constexpr Numbering hardware(HardwareFailure value) {
  return {std::nullopt, value};
}
constexpr Numbering kNotFound{std::nullopt, std::nullopt, true};
constexpr Numbering kFewerBytesStored = number(RuntimeError::DiskFull);

struct Row {
  std::array<int, 4> errors{};  // unused places are 0, never an errno; all 0: any errno
  // 0 would match no operation, so each row has to name its set.
  OperationSet operations = 0;
  std::optional<Device> device;  // empty: either device
  Numbering numbering;
};

// First matching row wins.
constexpr Row kRows[] = {
    // Refusals of the device itself come first, on every operation.
    {{EIO}, kAny, {}, hardware(HardwareFailure::Other)},
    {{EROFS}, kAny, {}, hardware(HardwareFailure::WriteProtected)},
    {{ENXIO, ENODEV}, kAny, {}, hardware(HardwareFailure::UnknownUnit)},
    {{ENOMEDIUM}, kAny, {}, hardware(HardwareFailure::NotReady)},
    {{EMEDIUMTYPE}, kAny, {}, hardware(HardwareFailure::UnknownMedia)},
    // A write that the disk did not take in full, also when only the close finds out.
    {{ENOSPC, EDQUOT, EFBIG},
     bit(FileOperation::Write) | bit(FileOperation::Close),
     Device::Disk,
     kFewerBytesStored},
    // Setting the read position.
    {{ESPIPE, EINVAL, EOVERFLOW},
     bit(FileOperation::Read),
     {},
     number(RuntimeError::BadRecordNumber)},
    {{}, kTransfers, Device::Character, number(RuntimeError::DeviceIOError)},
    {{ENOMEM}, kAny, {}, number(RuntimeError::OutOfMemory)},
    {{ENOENT}, kOpens, {}, kNotFound},
    {{ENOTDIR}, kOpens, {}, number(RuntimeError::PathNotFound)},
    {{EACCES, EPERM, EISDIR, ELOOP}, kAny, {}, number(RuntimeError::PathFileAccessError)},
    // Held by another program: a running executable, a busy device, a lock.
    {{ETXTBSY, EBUSY}, kAny, {}, number(RuntimeError::PermissionDenied)},
    {{EAGAIN, EDEADLK}, kTransfers, {}, number(RuntimeError::PermissionDenied)},
    {{EMFILE, ENFILE}, kInputOpens, {}, number(RuntimeError::PathFileAccessError)},
    {{EMFILE, ENFILE}, bit(FileOperation::CreateListing), {}, number(RuntimeError::TooManyFiles)},
    {{ENOSPC, EDQUOT}, kCreations, {}, number(RuntimeError::TooManyFiles)},
    {{}, bit(FileOperation::CreateListing), {}, number(RuntimeError::TooManyFiles)},
    {{}, kAny, {}, number(RuntimeError::PathFileAccessError)},
};

// A row fits when operation, device and errno all do; a device or errno left open in the row fits
// any.
bool matches(const Row& row, const SystemFailure& failure) {
  if ((row.operations & bit(failure.operation)) == 0) return false;
  if (row.device && *row.device != failure.device) return false;
  // The first place alone tells an empty list from a filled one, so a row's errnos must start
  // there.
  if (row.errors[0] == 0) return true;
  for (int error : row.errors) {
    if (error != 0 && error == failure.error) return true;
  }
  return false;
}

}  // namespace

// Takes the bare number, as the report does, so a value outside the enumeration, such as 5, gets
// the fallback text.
std::string_view messageText(std::uint8_t number) {
  for (const Message& message : kMessages) {
    if (static_cast<std::uint8_t>(message.number) == number) return message.text;
  }
  return kUnprintableError;
}

RuntimeError hardwareFailureNumber(HardwareFailure failure, Device device) {
  switch (failure) {
    case HardwareFailure::WriteProtected:
      return RuntimeError::PermissionDenied;
    case HardwareFailure::UnknownUnit:
      return RuntimeError::DeviceUnavailable;
    case HardwareFailure::OutOfPaper:
      return RuntimeError::OutOfPaper;
    case HardwareFailure::WriteFault:
      return RuntimeError::DeviceFault;
    case HardwareFailure::NotReady:
      return device == Device::Disk ? RuntimeError::DiskNotReady : RuntimeError::DeviceTimeout;
    case HardwareFailure::UnknownMedia:
      // Unknown media has its own number only for a disk; on a character device this leaves the
      // switch and becomes DeviceIOError, as Other does.
      if (device == Device::Disk) return RuntimeError::DiskMediaError;
      break;
    case HardwareFailure::Other:
      break;
  }
  return RuntimeError::DeviceIOError;
}

// The device rows apply to every operation and device, so the errno alone is enough: EROFS gives
// true, ENOSPC false.
bool isHardwareFailure(int error) {
  for (const Row& row : kRows) {
    if (!row.numbering.hardware) continue;
    for (int listed : row.errors) {
      if (listed != 0 && listed == error) return true;
    }
  }
  return false;
}

// ENOSPC shows why the order counts: a write to a disk gives DiskFull, a write to a character
// device reaches the transfer row and gives DeviceIOError, and creating a listing gives
// TooManyFiles.
RuntimeError runtimeErrorFor(const SystemFailure& failure) {
  for (const Row& row : kRows) {
    if (!matches(row, failure)) continue;
    const Numbering& numbering = row.numbering;
    if (numbering.hardware) return hardwareFailureNumber(*numbering.hardware, failure.device);
    if (numbering.notFound) {
      // ENOENT alone can't tell a missing file from a removed directory, so the caller has to find
      // out and set directoryGone.
      return failure.directoryGone ? RuntimeError::PathNotFound : RuntimeError::FileNotFound;
    }
    return *numbering.number;
  }
  return RuntimeError::PathFileAccessError;
}

}  // namespace tonerom
