// Where the tool's modules lie: found from the tool's own real path where /proc tells it, and
// without /proc at the directory the installed tool was built for, or beside the name the
// build tree's tool was started by. Never anywhere else.
#pragma once

#include <string>
#include <string_view>

#include "runtime/os.h"

namespace tonerom {

struct ModulePlace {
  // Relative to the tool's own directory; empty: beside the tool (the build tree's).
  std::string relative;
  // The absolute directory the installed tool was built for; empty for the build tree's tool.
  std::string installed;
};

// The path of the module `name`, or (in `unknown`) why where the tool lies cannot be told.
struct FoundModule {
  std::string path;
  std::string unknown;
};

FoundModule placeOfModule(os::Env& env, const ModulePlace& place, std::string_view name);

}  // namespace tonerom
