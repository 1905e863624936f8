// Progress on stderr, by the monotonic clock.
#include "progress.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace sim {

namespace {

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

Progress::Progress(long total, bool enabled) : total_(total), enabled_(enabled), start_(Now()), tty_(isatty(2)) {}

void Progress::Update(long done) {
    // The clock is read only when `done` is a multiple of 256, so the calls between cost next to
    // nothing.
    if (!enabled_ || (done & 255) != 0) return;
    double t = Now();
    if (t - start_ < 1.0) return;
    // Multiplied before dividing, in long long; a total of 0 counts as 1, so nothing divides by
    // zero.
    int percent = (int)(done * 100LL / std::max(1L, total_));
    if (tty_) {
        if (t - last_ < 0.1) return;
        last_ = t;
        int filled = percent * 30 / 100;
        fprintf(stderr, "\r[%.*s%.*s] %3d%%  frame %ld of %ld", filled, "==============================", 30 - filled,
                "                              ", percent, done, total_);
        shown_ = true;
    } else if (percent / 25 > quarter_) {
        // A jump from 20 to 60 percent prints one line and moves straight to quarter 2.
        quarter_ = percent / 25;
        fprintf(stderr, "celestrova-sim: %d%% (frame %ld of %ld)\n", percent, done, total_);
    }
}

void Progress::Finish() {
    // Only a bar drawn on a terminal sets `shown_`, so short or redirected runs get no closing
    // line.
    if (shown_) fprintf(stderr, "\r[==============================] 100%%  frame %ld of %ld\n", total_, total_);
}

}  // namespace sim
