// time, srand and rand of the test executable. A linear congruential generator whose largest
// value is 2^31 - 1, as the module's angle formula expects of the C library's.
#include "fake_clock.h"

#include <stdlib.h>

namespace {

time_t g_now = 1700000000;
time_t g_tick = 0;
uint32_t g_state = 1;

}  // namespace

void SetClock(time_t now) { g_now = now; }
void SetClockTick(time_t seconds) { g_tick = seconds; }
uint32_t GeneratorState() { return g_state; }
uint32_t SeededState(unsigned seed) { return seed; }
uint32_t NextState(uint32_t state) { return state * 1103515245u + 12345u; }
int DrawnValue(uint32_t state) { return (int)(state >> 1); }

extern "C" time_t time(time_t* out) __THROW {
    time_t now = g_now;
    g_now += g_tick;
    if (out) *out = now;
    return now;
}

extern "C" void srand(unsigned seed) __THROW { g_state = SeededState(seed); }

extern "C" int rand(void) __THROW {
    g_state = NextState(g_state);
    return DrawnValue(g_state);
}
