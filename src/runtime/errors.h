// Run-time error numbers, their texts, and the one table that turns a refusal reported by the
// operating system into such a number.
#pragma once

#include <cstdint>
#include <string_view>

namespace tonerom {

enum class RuntimeError : std::uint8_t {
  Overflow = 6,
  OutOfMemory = 7,
  TypeMismatch = 13,
  OutOfStringSpace = 14,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  FileNotFound = 53,
  DeviceIOError = 57,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadRecordNumber = 63,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  AdvancedFeatureUnavailable = 73,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

// The text of a run-time error number; "Unprintable error" for a number without one.
std::string_view messageText(std::uint8_t number);
inline std::string_view messageText(RuntimeError error) {
  return messageText(static_cast<std::uint8_t>(error));
}

inline constexpr std::string_view kUnprintableError = "Unprintable error";
inline constexpr std::string_view kKeyPrompt = "Hit any key to return to system";
inline constexpr std::string_view kBreak = "*Break*";
inline constexpr std::string_view kStartUpFailure = "Error during run-time initialization";
inline constexpr std::string_view kRedoFromStart = "Redo from start";

enum class FileOperation {
  OpenInput,      // the first read-only open of the input
  CreateInput,    // creating the missing input
  ReopenInput,    // the read-only open right after creating it
  CreateListing,  // creating a block listing, or emptying an old one
  Read,           // a positioned read: setting the position and reading
  Write,
  Close,
};

enum class Device { Disk, Character };

// Failures of the device itself, as opposed to refusals of the request.
enum class HardwareFailure {
  WriteProtected,
  UnknownUnit,
  OutOfPaper,
  WriteFault,
  NotReady,
  UnknownMedia,
  Other,
};

RuntimeError hardwareFailureNumber(HardwareFailure failure, Device device);

// True when the errno tells of a failing device rather than a refused request.
bool isHardwareFailure(int error);

struct SystemFailure {
  FileOperation operation = FileOperation::Read;
  int error = 0;  // errno
  Device device = Device::Disk;
  bool directoryGone = false;  // the current directory no longer exists
};

RuntimeError runtimeErrorFor(const SystemFailure& failure);

}  // namespace tonerom
