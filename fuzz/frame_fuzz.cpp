// The frame target: game values, time passed and frames (frame_input.h), with the module's clock
// taken over so that each input sees the calendar seconds it gives.
#include <time.h>

#include "frame_input.h"
#include "standin/gtasa.h"

namespace {

time_t g_clock = 1700000000;

}  // namespace

namespace frame_input {

void SetClock(time_t second) { g_clock = second; }
void RenderFrame() { gtasa_run_frame(); }
uint32_t PassTime(uint32_t amount) { return gtasa_run_pass_time(amount); }

}  // namespace frame_input

extern "C" time_t time(time_t* out) {
    if (out) *out = g_clock;
    return g_clock;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    frame_input::Load();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    frame_input::Run(data, size);
    return 0;
}
