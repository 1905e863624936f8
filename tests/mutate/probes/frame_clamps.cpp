// The clamps of the sky frame whose test takes in its own limit: at the limit they store the value
// already held, so the mutants are the module unless a zero of one sign meets a limit of the other
// (or a NaN). Each clamped step runs here on the values around its limit, zeros of both signs,
// the smallest and largest floats, infinities and NaN, the settings too, and prints the bits it
// leaves in the exported globals and in the brightness handed on; the merged weight of two
// weathers of one texture around 255; and the sky's colour with the sun around the heights 0 and
// 0.2, the tint's share around 1, for sunrise and city settings of both signs. (It showed three such clamps
// apart, at a zero of the other sign: the city factor's at 0 (129:26), the night's dark limit
// (210:15) and the minimum brightness (212:20); the frame table's cases with -0 pin them.)
//
// probe: src/sky/frame.cpp:85:25 comparison: < to <=
// probe: src/sky/frame.cpp:92:18 comparison: < to <=
// probe: src/sky/frame.cpp:132:26 comparison: > to >=
// probe: src/sky/frame.cpp:143:15 comparison: > to >=
// probe: src/sky/frame.cpp:206:20 comparison: > to >=
// probe: src/sky/frame.cpp:213:20 comparison: > to >=
// probe: src/sky/frame.cpp:154:29 comparison: > to >=
// probe: src/sky/frame.cpp:224:15 comparison: > to >=
// probe: src/sky/frame.cpp:226:15 comparison: > to >=
// probe: src/sky/frame.cpp:231:19 comparison: > to >=
// probe: src/sky/frame.cpp:231:80 operand: 1.0f - h to h - 1.0f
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

// A value and its neighbours, a few floats each way, with zeros of both signs, the extremes, NaN.
void Around(float v, float* out, int* n) {
    float down = v, up = v;
    out[(*n)++] = v;
    for (int k = 0; k < 3; k++) {
        down = nextafterf(down, -INFINITY);
        up = nextafterf(up, INFINITY);
        out[(*n)++] = down;
        out[(*n)++] = up;
    }
}

const float kEdges[] = {0.0f,   -0.0f,         1e-45f,         -1e-45f,  1.1754944e-38f, 0.5f, 1.0f,
                        255.0f, 3.4028235e38f, -3.4028235e38f, INFINITY, -INFINITY,      NAN};
const float kSteps[] = {1.0f, 0.5f, 1.125f, 2.0f, 0.0f, -0.0f, -1.0f, 1e-30f, 3e38f};

}  // namespace

int main() {
    float step = 1.0f;
    uint16_t region = 0;
    ms_fTimeStep = &step;
    WeatherRegion = &region;

    // The speed-up wearing off: around each step's decrement, where the result is 0 or just not.
    for (float s : kSteps) {
        step = s;
        float values[64];
        int n = 0;
        Around((float)-((double)s * -0.006399999713897708 * (double)SKY_STEP_FACTOR), values, &n);
        for (float e : kEdges) values[n++] = e;
        for (int k = 0; k < n; k++) {
            increaseRot = values[k];
            WearOffSpeedUp();
            printf("wear off step %08x from %08x: %08x\n", Bits(s), Bits(values[k]), Bits(increaseRot));
        }
    }

    // The city factor falling to 0 in the countryside and rising to 1 in the city.
    const uint16_t regions[] = {0, 1};
    for (uint16_t r : regions) {
        region = r;
        for (float s : kSteps) {
            step = s;
            float values[64];
            int n = 0;
            float stepped = (s * 0.001f) * SKY_STEP_FACTOR;
            Around(r == 0 ? stepped : 1.0f - stepped, values, &n);
            for (float e : kEdges) values[n++] = e;
            for (int k = 0; k < n; k++) {
                inCityFactor = values[k];
                UpdateCityFactor();
                printf("city region %u step %08x from %08x: %08x\n", r, Bits(s), Bits(values[k]), Bits(inCityFactor));
            }
        }
    }

    // The fog's base at its floor of 0.01: far clips around 1010.
    skyboxFogType = 2;
    float water = 0.0f;
    UnderWaterness = &water;
    {
        float clips[64];
        int n = 0;
        Around(1010.0f, clips, &n);
        for (float e : kEdges) clips[n++] = e;
        const float defaults[] = {0.0012f, 0.0f, -0.0f, 1.0f};
        for (float d : defaults) {
            fogDensityDefault = d;
            for (int k = 0; k < n; k++) {
                ComputeFogDensity(clips[k]);
                printf("fog default %08x clip %08x: %08x\n", Bits(d), Bits(clips[k]), Bits(fogDensity));
            }
        }
    }

    // The sky's light capped at 1 (six channels summing to 255 and around), the stars' alpha; the
    // clouds' brightness at 1, at the night's dark limit and at the minimum, for the settings'
    // zeros of both signs and the sky's sums around the limits.
    CColourSet colours;
    memset(&colours, 0, sizeof colours);
    m_CurrentColours = &colours;
    const int16_t sums[][6] = {{0, 0, 0, 0, 0, 0},         {42, 42, 42, 43, 43, 43}, {42, 42, 42, 43, 43, 42},
                               {42, 42, 43, 43, 43, 43},   {0, 0, 0, 212, 212, 213}, {0, 0, 0, 213, 213, 213},
                               {0, 0, 0, 212, 212, 212},   {0, 0, 0, -1, 0, 0},      {0, 0, 0, 255, 255, 255},
                               {-255, 0, 0, 255, 255, 255}};
    const float nights[] = {0.0f, -0.0f, 0.2f, 0.19999999f, 0.20000002f, 0.5f, 1.0f, 1.2f, -1.0f, NAN};
    const float cities[] = {0.0f, 1.0f, 0.5f, -0.0f};
    const float settings[] = {0.0f, -0.0f, 0.4f, 1.0f, -1.0f, 0.8f, 1.05f};
    for (const auto& sum : sums) {
        colours.skyTopRed = sum[0];
        colours.skyTopGreen = sum[1];
        colours.skyTopBlue = sum[2];
        colours.skyBottomRed = sum[3];
        colours.skyBottomGreen = sum[4];
        colours.skyBottomBlue = sum[5];
        for (float dayNight : nights) {
            for (float city : cities) {
                inCityFactor = city;
                starsCityAlphaRemove = 0.8f;
                printf("stars sum %d %d %d %d %d %d night %08x city %08x: %08x\n", sum[0], sum[1], sum[2], sum[3],
                       sum[4], sum[5], Bits(dayNight), Bits(city), Bits(StarsAlpha(dayNight)));
                for (float mult : settings) {
                    for (float dark : settings) {
                        for (float least : settings) {
                            cloudsMultBrightness = mult;
                            cloudsNightDarkLimit = dark;
                            cloudsMinBrightness = least;
                            printf("clouds sum %d %d %d night %08x city %08x mult %08x dark %08x min %08x: %08x\n",
                                   sum[3], sum[4], sum[5], Bits(dayNight), Bits(city), Bits(mult), Bits(dark),
                                   Bits(least), Bits(CloudBrightness(dayNight)));
                        }
                    }
                }
            }
        }
    }

    // The merged weight of one texture: cross-fade values whose two weights come to about 255.
    MakeSkyboxSlots();
    for (int i = 0; i < SKYBOX_SLOT_COUNT; i++) aSkyboxes[i]->texture = nullptr;
    SkyFrameValues frame;
    memset(&frame, 0, sizeof frame);
    frame.oldIndex = 1;
    frame.newIndex = 2;
    {
        const float gs[] = {0.0f, -0.0f, 0.3f, 0.5f, 1.0f, -0.010002315f, 16777218.0f, 1e-45f, -1e-45f, INFINITY, NAN};
        for (float g : gs) {
            float around[64];
            int n = 0;
            Around(g, around, &n);
            for (int k = 0; k < n; k++) {
                ComputeWeatherWeights(&frame, around[k]);
                printf("weights g %08x: %08x %08x %d\n", Bits(around[k]), Bits(frame.oldAlpha), Bits(frame.newAlpha),
                       frame.sameTexture ? 1 : 0);
            }
        }
    }

    // The sky's colour: the sun's height around 0 and 0.2 (and its share around 1 at 0.1), the two
    // weathers with and without sunrise, the sunrise and city settings of both signs.
    RwV3d sun[1];
    int32_t stored = 0;
    m_VectorToSun = sun;
    m_CurrentStoredValue = &stored;
    memset(&colours, 0, sizeof colours);
    colours.skyBottomRed = 110;
    colours.skyBottomGreen = 140;
    colours.skyBottomBlue = 180;
    cloudsMultBrightness = 0.4f;
    cloudsNightDarkLimit = 0.8f;
    cloudsMinBrightness = 0.0f;
    float heights[96];
    int hn = 0;
    const float heightEdges[] = {0.0f, 0.2f, 0.1f, -0.0f, 0.3f, 1.0f, 0.4f};
    for (float h : heightEdges) Around(h, heights, &hn);
    heights[hn++] = NAN;
    heights[hn++] = INFINITY;
    const int weathers[][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
    const float sunrises[] = {2.5f, 0.0f, -0.0f, -1.0f};
    const float oranges[] = {1.0f, -0.0f};
    const float nightsAndCities[][2] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {0.5f, 0.5f}, {-0.0f, -0.0f}, {0.5f, -0.0f}};
    for (int k = 0; k < hn; k++) {
        sun[0].z = heights[k];
        for (const auto& w : weathers) {
            frame.oldIndex = w[0];
            frame.newIndex = w[1];
            frame.oldAlpha = 63.75f;
            frame.newAlpha = 191.25f;
            for (float sunrise : sunrises) {
                cloudsMultSunrise = sunrise;
                for (float orange : oranges) {
                    cloudsCityOrange = orange;
                    for (const auto& nc : nightsAndCities) {
                        inCityFactor = nc[1];
                        ComputeSkyColour(&frame, nc[0]);
                        printf(
                            "colour sun %08x weathers %d %d sunrise %08x orange %08x night %08x city %08x: %08x "
                            "%08x %08x\n",
                            Bits(heights[k]), w[0], w[1], Bits(sunrise), Bits(orange), Bits(nc[0]), Bits(nc[1]),
                            Bits(vecSkyColor.red), Bits(vecSkyColor.green), Bits(vecSkyColor.blue));
                    }
                }
            }
        }
    }
    return 0;
}
