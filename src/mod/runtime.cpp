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
// exported. They are tail branches to the C library written in assembly, as compiler run-times
// write them: on this target the compiler turns a call of memcpy or memset into a call of these
// very helpers, so a C body would branch to itself. The memset family takes (dest, n, c), put in
// memset's order (dest, c, n) before the branch.
#define RUNTIME_HELPER(name) \
    ".globl " #name "\n.hidden " #name "\n.type " #name ", %function\n.thumb_func\n" #name ":\n"
#define RUNTIME_SIZE(name) ".size " #name ", . - " #name "\n"
#define RUNTIME_FAMILY(base, body) \
    RUNTIME_HELPER(base##8)        \
    RUNTIME_HELPER(base##4) RUNTIME_HELPER(base) body RUNTIME_SIZE(base##8) RUNTIME_SIZE(base##4) RUNTIME_SIZE(base)
__asm__(".pushsection .text\n.syntax unified\n.thumb\n.p2align 2\n" RUNTIME_FAMILY(__aeabi_memcpy, "b.w memcpy\n")
            RUNTIME_FAMILY(__aeabi_memmove, "b.w memmove\n")
                RUNTIME_FAMILY(__aeabi_memset, "mov r3, r1\nmov r1, r2\nmov r2, r3\nb.w memset\n")
                    RUNTIME_FAMILY(__aeabi_memclr, "mov r2, r1\nmovs r1, #0\nb.w memset\n") ".popsection\n");
#undef RUNTIME_FAMILY
#undef RUNTIME_SIZE
#undef RUNTIME_HELPER

extern "C" {
// The handle that names this library to __cxa_atexit. An NDK's crtbegin_so.o defines it too;
// being weak, this one then gives way.
__attribute__((weak)) RUNTIME_HIDDEN void* __dso_handle = &__dso_handle;
}

#if defined(CELESTROVA_NO_CRT_OBJECTS)
// Without an NDK's crtbegin_so.o, nothing else runs the static destructors registered for this
// library when it is unloaded.
extern "C" int __cxa_finalize(void* dso);
__attribute__((destructor)) static void RunStaticDestructors() { __cxa_finalize(&__dso_handle); }
#endif

#endif
