// callgrind's client requests, which mark what the instruction counts cover. Without valgrind's
// header they do nothing, and the programs still run (they then only count allocations or check
// that every input plays).
#pragma once

#ifdef CELESTROVA_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif
