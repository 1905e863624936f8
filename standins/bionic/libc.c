// libc.so of the artifact suite: bionic's C library, for the few names Android code may import
// (see README.md), each handed on to the process's definition: the test executable's where it
// takes one over (time, rand, fopen, malloc...), glibc's otherwise.
#include "forward.h"

#define BIONIC_LIBC(X)  \
    X(fopen)            \
    X(fgets)            \
    X(fclose)           \
    X(sscanf)           \
    X(snprintf)         \
    X(vsnprintf)        \
    X(atoi)             \
    X(atof)             \
    X(strncpy)          \
    X(strcmp)           \
    X(strlen)           \
    X(memcpy)           \
    X(memset)           \
    X(memmove)          \
    X(malloc)           \
    X(calloc)           \
    X(free)             \
    X(time)             \
    X(srand)            \
    X(rand)             \
    X(__cxa_atexit)     \
    X(__cxa_finalize)   \
    X(__stack_chk_fail) \
    X(raise)            \
    X(abort)

BIONIC_LIBC(BIONIC_FORWARD)

__attribute__((constructor)) static void ResolveLibc(void) { BIONIC_LIBC(BIONIC_RESOLVE) }
