// Shared by the headers of the project's Android sysroot: C linkage for C++ callers, and a marker
// that tells code it is built against this sysroot rather than an NDK's.
#pragma once

#define CELESTROVA_SYSROOT 1

#if defined(__cplusplus)
#define __BEGIN_DECLS extern "C" {
#define __END_DECLS }
#else
#define __BEGIN_DECLS
#define __END_DECLS
#endif
