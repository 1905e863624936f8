// log10f of the simulator's process. The executable exports it (-rdynamic), so the module's calls
// bind here, as its time() calls do: the C libraries of the PC and the ARM builds differ in the
// last bit for some arguments (log10f(250) is 0x401977D9 on i386, 0x401977DA on ARM), and a day
// with such a time skip would then turn the sky differently in each. The logarithm rounded from
// double precision is the same on every build.
#include <math.h>

extern "C" float log10f(float x) __THROW { return (float)log10((double)x); }
