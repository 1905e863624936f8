// Pictures drawn on several cores: the rows of a picture cut into bands, one a thread. Every pixel
// is worked out by the same arithmetic whatever band it falls in, so the pictures are the same
// bits with one thread or many.
#pragma once

#include <functional>

namespace sim {

// Threads the bands run on, 1 (the default: the caller's own) to 16.
void SetBandThreads(int threads);
int BandThreads();
// Calls `band(y0, y1)` for bands of rows covering [0, rows), side by side, and returns when all
// are done; calls from several threads take turns. Not to be called from within a band.
void ForBands(int rows, const std::function<void(int y0, int y1)>& band);

}  // namespace sim
