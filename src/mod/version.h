// The module's version: the loader shows it, and the release package is named after it. The build
// reads it from here (CMakeLists.txt), so it is written once.
#pragma once

#define CELESTROVA_VERSION "0.3"
