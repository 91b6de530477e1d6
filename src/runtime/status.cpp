/*
 * A refused file operation becomes a Failure that carries the runtime error, the site, the file
 * name and the system's error number. The device and the state of the current directory go into
 * the choice of the runtime error; for opening and creating, the directory that refused is looked
 * up as well.
 */
#include "runtime/status.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tonerom {

void programmingError(const char* what) {
  (void)std::fprintf(stderr, "tonerom: programming error: %s\n", what);
  // Where the run's signal handlers are installed, the SIGABRT raised here still has them put the
  // terminal back.
  std::abort();
}

SystemFailure describeFailure(os::Env& env, FileOperation operation, int error, os::FileIo* file,
                              Device otherwise) {
  SystemFailure failure{operation, error, otherwise};
  if (file != nullptr) {
    // An open file tells its own device; `otherwise` stands only when there is none.
    failure.device = file->isCharacterDevice() ? Device::Character : Device::Disk;
  }
  failure.directoryGone = error == ENOENT && env.currentDirectoryGone();
  return failure;
}

// Empty unless the directory itself is to blame. The directory asked about is "a" for "a/b.wav",
// "." for "b.wav" and "/" for "/b.wav", where cutting at the slash would leave nothing.
std::string refusingDirectory(os::Env& env, std::string_view name, int error, bool create) {
  if (error != EACCES && error != EROFS) return {};
  const std::size_t slash = name.rfind('/');
  std::string directory = slash == std::string_view::npos ? "."
                          : slash == 0                    ? "/"
                                                          : std::string(name.substr(0, slash));
  // Asked only now, after the refusal: the kernel's own answer for the directory.
  const os::Result<int> allowed = env.mayUseDirectory(directory.c_str(), create);
  if (allowed.ok() || (allowed.error != EACCES && allowed.error != EROFS)) return {};
  return directory;
}

Failure fileFailure(os::Env& env, FileOperation operation, std::string_view name, int error,
                    os::FileIo* file, Site site, Device otherwise) {
  Failure failure{runtimeErrorFor(describeFailure(env, operation, error, file, otherwise)), site,
                  std::string(name), error};
  const bool creates =
      operation == FileOperation::CreateInput || operation == FileOperation::CreateListing;
  if (creates || operation == FileOperation::OpenInput || operation == FileOperation::ReopenInput) {
    failure.directory = refusingDirectory(env, name, error, creates);
    failure.createdInDirectory = creates;
  }
  return failure;
}

}  // namespace tonerom
