// The calendar clock and the C library's generator, taken over in the test executable: the
// module binds its time, srand and rand to these (-rdynamic), so a test sets the second it is and
// knows every value the generator gives.
#pragma once

#include <stdint.h>
#include <time.h>

void SetClock(time_t now);
// From now on every call of time() returns the clock and then moves it on by `seconds`, as a
// clock does that crosses into the next second between two reads (0: the clock stands).
void SetClockTick(time_t seconds);
// The generator's state as the module left it.
uint32_t GeneratorState();
// The generator, written out: the state after seeding with `seed`, and after each draw.
uint32_t SeededState(unsigned seed);
uint32_t NextState(uint32_t state);
// What a draw returns from the state it leaves: 0 .. 2^31 - 1.
int DrawnValue(uint32_t state);
