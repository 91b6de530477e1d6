// Where this build of the tool looks for its sound module, relative to its own directory:
// empty for beside it. Each build compiles module_directory.cpp with its own place, so that
// main.cpp is compiled once for both.
#pragma once

namespace tonerom {

extern const char kModuleDirectory[];
// Where the installed build looks when /proc does not tell its own path: the absolute
// directory it is installed for; empty for the build tree's.
extern const char kInstalledModuleDirectory[];

}  // namespace tonerom
