// The one function of Android's libm that the module calls.
#pragma once

#include <sys/cdefs.h>

__BEGIN_DECLS

float log10f(float x);

__END_DECLS
