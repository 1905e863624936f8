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

#include <stdint.h>

// Float to integer truncation towards zero as the phone's VFP converts: out-of-range values
// saturate at the 32-bit limits and NaN gives 0. A plain cast leaves those cases undefined, and
// x86 gives INT32_MIN for all of them.
inline int32_t TargetTruncateToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return (int32_t)value;
}
