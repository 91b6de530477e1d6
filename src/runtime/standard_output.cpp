#include "runtime/standard_output.h"

#include "runtime/ending.h"
#include "runtime/errors.h"
#include "runtime/os.h"

namespace tonerom {
namespace {

// Returns the errno of the first refused character, or 0.
int writeEachCharacter(std::string_view text) {
  int refusal = 0;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    auto written = os::write(os::kStandardOutput, {&byte, 1});
    if (!written.ok() && refusal == 0) refusal = written.error;
  }
  return refusal;
}

}  // namespace

void writeReportText(std::string_view text) {
  writeEachCharacter(text);
}

void writeConsoleText(std::string_view text, CallSite caller) {
  endRunIfOutputDeviceFailed(writeEachCharacter(text), caller);
}

void endRunIfOutputDeviceFailed(int error, CallSite caller) {
  // Only a failing device ends the run; a full disk or a closed pipe just loses the text.
  if (error == 0 || !isHardwareFailure(error)) return;
  const Device device =
      os::isCharacterDevice(os::kStandardOutput) ? Device::Character : Device::Disk;
  reportFatalError(runtimeErrorFor({FileOperation::Write, error, device}), caller);
}

}  // namespace tonerom
