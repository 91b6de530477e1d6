/*
 * Builds a module's path from the tool's own directory, trying three sources in turn, and hands
 * back a reason instead when none of them serves.
 */
#include "preparation/module_place.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tonerom {

FoundModule placeOfModule(os::Env& env, const ModulePlace& place, std::string_view name) {
  std::filesystem::path directory;
  if (auto executable = env.executablePath(); executable.ok()) {
    directory = std::filesystem::path(executable.value).parent_path();
    if (!place.relative.empty()) directory /= place.relative;
  } else if (!place.installed.empty()) {
    directory = place.installed;
  } else if (auto started = env.startedAs(); started.ok()) {
    directory = std::filesystem::path(started.value).parent_path();
  } else {
    // Without /proc the first fails with ENOENT.
    return {{},
            executable.error == ENOENT ? "/proc is not mounted" : std::strerror(executable.error)};
  }
  // Only the text is folded, the disk is not asked: /opt/bin with ../lib gives /opt/lib/NAME,
  // present or not.
  return {(directory / name).lexically_normal().string(), {}};
}

}  // namespace tonerom
