// What the bionic stand-ins share: stubs that hand a call on to the process's own definition of
// the same name, jumping through a slot filled when the library is opened, so that the callee
// sees the module as its caller, as on the phone, where the module calls bionic directly. Why
// each name is served so, and why the slots see the test executable's own definitions first, is
// in README.md.
#pragma once

#define _GNU_SOURCE  // dladdr, RTLD_DEFAULT

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "common/jump_stub.h"

#define BIONIC_HIDDEN __attribute__((visibility("hidden")))

// The exported function `name` jumping through the slot bionic_slot_<name>.
#define BIONIC_FORWARD(name)                \
    BIONIC_HIDDEN void* bionic_slot_##name; \
    JUMP_STUB(name, bionic_slot_##name);

// The process's own definition of `name`, as the stand-in's slots hold it. This library is in no
// one's global scope (the stand-in loader opens it RTLD_LOCAL), so the global scope (the test
// executable, then glibc) is searched before this library: the lookup never finds the stub itself,
// which the check below makes sure of.
static inline void* BionicResolve(const char* name) {
    Dl_info self = {0}, where = {0};
    dladdr((void*)&BionicResolve, &self);
    void* found = dlsym(RTLD_DEFAULT, name);
    if (!found || (dladdr(found, &where) && where.dli_fbase == self.dli_fbase)) {
        fprintf(stderr, "bionic stand-in %s: %s %s\n", self.dli_fname ? self.dli_fname : "?", name,
                found ? "resolves to the stand-in itself" : "is not in the process");
        abort();
    }
    return found;
}

#define BIONIC_RESOLVE(name) bionic_slot_##name = BionicResolve(#name);
