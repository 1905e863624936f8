// The calendar clock the module sees: its calls to time() land in the simulator, which answers
// with the real clock, or with a fixed start that a game minute (one real second) moves on by a
// second, so that a run is the same on every machine and every day.
#pragma once

#include <stdint.h>

namespace sim {

// The largest calendar time the module's 32-bit time() can return.
const int64_t kCalendarTimeMax = 2147483647;

// From now on time() returns `start` at frame 0 and one second more every `fps` frames.
void FixCalendarTime(int64_t start, int fps);
// The frame being played; time() follows it once the calendar time is fixed.
void SetCalendarFrame(long frame);
// The calendar time of a frame when it is fixed.
int64_t CalendarTimeAt(int64_t start, int fps, long frame);

}  // namespace sim
