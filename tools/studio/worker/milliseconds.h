// The worker's own clock for timeouts and timings: milliseconds of the monotonic clock.
#pragma once

#include <time.h>

namespace studio {

inline double Milliseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

}  // namespace studio
