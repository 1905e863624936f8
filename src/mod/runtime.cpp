// The little C++ and ARM EABI run-time the module needs, since it links no C++ runtime: operator
// new and delete over malloc and free on every build, and on Android what the NDK's startup
// objects and builtins would otherwise give.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

void* operator new(size_t size) { return malloc(size); }
void* operator new[](size_t size) { return malloc(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

#if defined(__ANDROID__)

#define RUNTIME_HIDDEN __attribute__((visibility("hidden")))

// The ARM EABI memory helpers that compiled code and libgcc.a may call. Android's libc exports
// them only from API 24 on, and libgcc.a lacks them, so the module carries its own, never
// exported. Note the argument order of the memset family: (dest, n, c).
extern "C" {
RUNTIME_HIDDEN void __aeabi_memcpy(void* d, const void* s, size_t n) { memcpy(d, s, n); }
RUNTIME_HIDDEN void __aeabi_memcpy4(void* d, const void* s, size_t n) { memcpy(d, s, n); }
RUNTIME_HIDDEN void __aeabi_memcpy8(void* d, const void* s, size_t n) { memcpy(d, s, n); }
RUNTIME_HIDDEN void __aeabi_memmove(void* d, const void* s, size_t n) { memmove(d, s, n); }
RUNTIME_HIDDEN void __aeabi_memmove4(void* d, const void* s, size_t n) { memmove(d, s, n); }
RUNTIME_HIDDEN void __aeabi_memmove8(void* d, const void* s, size_t n) { memmove(d, s, n); }
RUNTIME_HIDDEN void __aeabi_memset(void* d, size_t n, int c) { memset(d, c, n); }
RUNTIME_HIDDEN void __aeabi_memset4(void* d, size_t n, int c) { memset(d, c, n); }
RUNTIME_HIDDEN void __aeabi_memset8(void* d, size_t n, int c) { memset(d, c, n); }
RUNTIME_HIDDEN void __aeabi_memclr(void* d, size_t n) { memset(d, 0, n); }
RUNTIME_HIDDEN void __aeabi_memclr4(void* d, size_t n) { memset(d, 0, n); }
RUNTIME_HIDDEN void __aeabi_memclr8(void* d, size_t n) { memset(d, 0, n); }

// The handle that names this library to __cxa_atexit. An NDK's crtbegin_so.o defines it too;
// being weak, this one then gives way.
__attribute__((weak)) RUNTIME_HIDDEN void* __dso_handle = &__dso_handle;
}

#if defined(CELESTROVA_SYSROOT)
// Without an NDK's crtbegin_so.o, nothing else runs the static destructors registered for this
// library when it is unloaded.
extern "C" int __cxa_finalize(void* dso);
__attribute__((destructor)) static void RunStaticDestructors() { __cxa_finalize(&__dso_handle); }
#endif

#endif
