// time() of the simulator's process. The executable exports it (-rdynamic), so the module's
// calls bind here instead of to the C library, as a phone's clock would read while the run plays.
// Nothing else in the simulator calls time(): its own timing uses clock_gettime().
#include "calendar.h"

#include <time.h>

namespace {

bool g_fixed = false;
int64_t g_start = 0;
int g_fps = 1;
long g_frame = 0;

}  // namespace

namespace sim {

void FixCalendarTime(int64_t start, int fps) {
    g_fixed = true;
    g_start = start;
    g_fps = fps > 0 ? fps : 1;
}

void SetCalendarFrame(long frame) { g_frame = frame; }

int64_t CalendarTimeAt(int64_t start, int fps, long frame) { return start + frame / fps; }

}  // namespace sim

extern "C" time_t time(time_t* out) __THROW {
    time_t now;
    if (g_fixed) {
        now = (time_t)sim::CalendarTimeAt(g_start, g_fps, g_frame);
    } else {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    if (out) *out = now;
    return now;
}
