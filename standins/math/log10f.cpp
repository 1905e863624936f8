// log10f of a process that loads the module, the suites' and the simulator's alike: the
// executable exports it (-rdynamic), so the module's calls bind here as its time() calls do. The
// C libraries of the targets differ in the last bit for some arguments (log10f(250) is 0x401977D9
// on i386 and 0x401977DA on ARM); the logarithm rounded from double precision is the same on
// every build, so a time skip turns the sky the same everywhere and each case knows the value it
// works from.
#include <math.h>

extern "C" float log10f(float x) __THROW { return (float)log10((double)x); }
