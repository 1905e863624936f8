// Constants that differ between the phone and the PC builds of the module.
#pragma once

#include <dlfcn.h>

// Bionic accepts a dlopen mode of 0 for "already loaded, just give me a handle"; glibc rejects 0
// as an invalid mode, so PC builds ask for immediate binding, which changes nothing for a library
// that is already in the process.
#if defined(__ANDROID__)
#define TARGET_DLOPEN_MODE 0
#else
#define TARGET_DLOPEN_MODE RTLD_NOW
#endif
