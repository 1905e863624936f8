// celestrova-sim --check: the check's findings as lines on stdout.
#pragma once

#include "module_files.h"

namespace sim {

// Prints one line per finding ("FILE:LINE: error: ..." or "...: note: ...") and a summary on
// stdout; 0 when there is no error, 1 otherwise, 2 with one line on stderr when the module cannot
// judge the files.
int RunCheck(const ModuleFiles& files);

}  // namespace sim
