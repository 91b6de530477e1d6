// Keys by name in the failure messages of tests.
#pragma once

#include <ostream>

#include "console/keys.h"

namespace tonerom {

void PrintTo(const Key& key, std::ostream* os);

}  // namespace tonerom
