/*
 * Turns two macros set by the build into constant directory strings.
 */
#include "module_directory.h"

namespace tonerom {

const char kModuleDirectory[] = TONEROM_MODULE_DIR;
const char kInstalledModuleDirectory[] = TONEROM_INSTALLED_MODULE_DIR;

}  // namespace tonerom
