// The speed-up a time skip gives the sky (the camera's gate at 160 or below): its floor of a tenth
// of a step and its cap, over amounts from 0 to 100 000, powers of ten and two and the largest,
// time steps of both signs, zero and extremes, and speed-ups left from before, with the bits of
// the speed-up it leaves. (It showed the cap's test apart at a speed-up and a time step of -0,
// 60:25, which the time hook's case Amount0NegativeZeroStepKeepsANegativeZero pins.)
//
// probe: src/sky/hooks.cpp:57:19 comparison: < to <=
// probe: src/sky/hooks.cpp:57:28 constant: 0.1f to 0.2f
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "module_sources.h"

namespace {

unsigned Bits(float v) {
    unsigned b;
    memcpy(&b, &v, sizeof b);
    return b;
}

uint32_t PassedOn(uint32_t amount) { return amount; }

}  // namespace

int main() {
    static CCamera camera;
    camera.gateValue = 160.0f;
    TheCamera = &camera;
    float step = 1.0f;
    uint32_t extraColour = 0;
    uint16_t oldWeather = 0, newWeather = 0, forcedWeather = 0;
    ms_fTimeStep = &step;
    m_bExtraColourOn = &extraColour;
    OldWeatherType = &oldWeather;
    NewWeatherType = &newWeather;
    ForcedWeatherType = &forcedWeather;
    GameLogicPassTime = PassedOn;

    uint32_t amounts[140];
    int n = 0;
    for (uint32_t a = 0; a <= 100; a++) amounts[n++] = a;
    for (uint32_t a = 1000; a <= 100000; a *= 10) amounts[n++] = a;
    for (int p = 7; p < 32; p++) amounts[n++] = 1u << p;
    amounts[n++] = 0xFFFFFFFFu;
    const float steps[] = {1.0f, 0.5f, 1.125f, 2.0f, 0.0f, -0.0f, -1.0f, 1e-30f, 1e30f, 3.4028235e38f, 1e-45f};
    const float before[] = {0.0f, -0.0f, 0.5f, 1e-45f, 100.0f, -1.0f};
    for (float s : steps) {
        step = s;
        for (float b : before) {
            for (int k = 0; k < n; k++) {
                increaseRot = b;
                HookOf_GameLogicPassTime(amounts[k]);
                printf("step %08x from %08x amount %u: %08x\n", Bits(s), Bits(b), amounts[k], Bits(increaseRot));
            }
        }
    }
    return 0;
}
