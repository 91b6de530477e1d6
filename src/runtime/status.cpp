#include "runtime/status.h"

#include <cerrno>

namespace tonerom {

SystemFailure describeFailure(os::Env& env, FileOperation operation, int error, int fd,
                              Device otherwise) {
  SystemFailure failure{operation, error, otherwise};
  if (fd >= 0) failure.device = env.isCharacterDevice(fd) ? Device::Character : Device::Disk;
  failure.directoryGone = error == ENOENT && env.currentDirectoryGone();
  return failure;
}

}  // namespace tonerom
