// libm.so of the artifact suite: bionic's math library, for the one name the module imports,
// handed on to glibc's (see README.md).
#include "forward.h"

#define BIONIC_LIBM(X) X(log10f)

BIONIC_LIBM(BIONIC_FORWARD)

__attribute__((constructor)) static void ResolveLibm(void) { BIONIC_LIBM(BIONIC_RESOLVE) }
