// libdl.so of the artifact suite: bionic's dynamic linker interface on 32-bit ARM, served by
// glibc's, with bionic's values of the dlopen flags and the dlsym handles translated (see
// README.md). Each stub keeps the caller's return address, which glibc reads to know who asks:
// the library whose RTLD_NEXT is meant, whose search path and namespace dlopen uses.
#include "forward.h"

// Bionic's LP32 values (glibc's: RTLD_LAZY 1, RTLD_NOW 2, RTLD_NOLOAD 4, RTLD_GLOBAL 0x100,
// RTLD_NODELETE 0x1000, RTLD_LOCAL 0; RTLD_DEFAULT 0, RTLD_NEXT -1).
enum {
    kBionicNow = 0,
    kBionicLocal = 0,
    kBionicLazy = 1,
    kBionicGlobal = 2,
    kBionicNoload = 4,
    kBionicNodelete = 0x1000,
};
#define BIONIC_RTLD_DEFAULT ((void*)0xffffffff)
#define BIONIC_RTLD_NEXT ((void*)0xfffffffe)

BIONIC_HIDDEN void* bionic_slot_dlopen;
BIONIC_HIDDEN void* bionic_slot_dlsym;

// Bionic refuses unknown flags (null, "invalid flags to dlopen").
static void* RefuseFlags(const char* name, int flags) {
    (void)name;
    (void)flags;
    return NULL;
}

// Puts glibc's mode in place of bionic's flags and gives the function to go on to. Bionic binds
// every library at once (it has no lazy binding), so RTLD_LAZY asks for glibc's RTLD_NOW too;
// glibc refuses a mode without either.
BIONIC_HIDDEN void* bionic_dlopen_target(int* flags) {
    int bionic = *flags;
    if (bionic & ~(kBionicNow | kBionicLocal | kBionicLazy | kBionicGlobal | kBionicNoload | kBionicNodelete))
        return (void*)RefuseFlags;
    *flags = RTLD_NOW | (bionic & kBionicGlobal ? RTLD_GLOBAL : RTLD_LOCAL) |
             (bionic & kBionicNoload ? RTLD_NOLOAD : 0) | (bionic & kBionicNodelete ? RTLD_NODELETE : 0);
    return bionic_slot_dlopen;
}

// Puts glibc's pseudo-handles in place of bionic's (glibc's RTLD_NEXT is bionic's RTLD_DEFAULT,
// so each is translated once); library handles are glibc's own, from the dlopen above.
BIONIC_HIDDEN void* bionic_dlsym_target(void** handle) {
    if (*handle == BIONIC_RTLD_DEFAULT)
        *handle = RTLD_DEFAULT;
    else if (*handle == BIONIC_RTLD_NEXT)
        *handle = RTLD_NEXT;
    return bionic_slot_dlsym;
}

// dlopen(name, flags) and dlsym(handle, name): the argument translated in place on the stack,
// then a jump to the function given, with the caller's registers and return address.
__asm__(JUMP_STUB_BEGIN(
    dlopen) "push {r0, r1, r2, lr}\nadd r0, sp, #4\nbl bionic_dlopen_target\nmov ip, r0\n"
            "pop {r0, r1, r2, lr}\nbx ip\n" JUMP_STUB_END(dlopen));
__asm__(JUMP_STUB_BEGIN(
    dlsym) "push {r0, r1, r2, lr}\nmov r0, sp\nbl bionic_dlsym_target\nmov ip, r0\n"
           "pop {r0, r1, r2, lr}\nbx ip\n" JUMP_STUB_END(dlsym));

// glibc's own dlopen and dlsym: this library's reference to the name it defines is bound in its
// own scope, the global one first (README.md), where glibc's are.
__attribute__((constructor)) static void ResolveDl(void) {
    BIONIC_RESOLVE(dlopen)
    BIONIC_RESOLVE(dlsym)
}
