// log10f of the test executable, taken over like the clock (-rdynamic): the C libraries of the
// targets differ in the last bit for some arguments (log10f(250) is 0x401977D9 on i386 and
// 0x401977DA on ARM), so the suite gives the module the correctly rounded logarithm everywhere
// and each case knows the value it works from.
#include <math.h>

extern "C" float log10f(float x) __THROW { return (float)log10((double)x); }
