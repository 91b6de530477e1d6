/*
 * Aborts on misuse of the status types, and gathers what the error number of a failed file
 * operation depends on: errno, kind of device, and whether the current directory is gone.
 */
#include "runtime/status.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tonerom {

void programmingError(const char* what) {
  (void)std::fprintf(stderr, "tonerom: programming error: %s\n", what);
  std::abort();
}

SystemFailure describeFailure(os::Env& env, FileOperation operation, int error, os::FileIo* file,
                              Device otherwise) {
  SystemFailure failure{operation, error, otherwise};
  if (file != nullptr) {
    failure.device = file->isCharacterDevice() ? Device::Character : Device::Disk;
  }
  // The directory is queried on ENOENT alone.
  failure.directoryGone = error == ENOENT && env.currentDirectoryGone();
  return failure;
}

}  // namespace tonerom
