// The module in a running game: loaded through the stand-in loader, initialised, then a thousand
// frames with a change of weather, a visit to the city, day and night, a dive and two time skips.
#include <math.h>
#include <string.h>

#include "alloc_counter.h"
#include "harness.h"
#include "module_layouts.h"

namespace {

// NaN is the one value unequal to itself, so the first half rejects it. Infinity minus infinity is
// NaN, so the second half rejects both infinities.
bool Finite(float v) { return v == v && v - v == 0.0f; }

// SetUp writes the sample sky and loads the module but leaves initialising to Init, so that a test
// can start counting allocations before Init runs.
class E2eSky : public ::testing::Test {
protected:
    void SetUp() override {
        const char* names[] = {"sunny", "clouds", "storm", "rain", "stars"};
        uint8_t shade = 40;
        for (const char* name : names) {
            h.WriteTexture("files/texdb/celestrova", name, 4, 4, shade, shade, 255, 255);
            shade = (uint8_t)(shade + 40);
        }
        // Slots 1 and 2 share a texture, as do 8 and 16. Weathers 0 and 8, which SetGame uses,
        // both have an entry.
        h.WriteFile("files/texdb/celestrova/skyboxes.dat",
                    "# the sample sky\nskytexs\n0, sunny\n1, clouds\n2, clouds\n3, storm\n8, rain\n16, rain\n"
                    "20, stars\nend\n");
        h.WriteDome("files/texdb/celestrova/skybox.dff", 24, "sunny");
        ASSERT_TRUE(h.LoadAll());
    }

    void Init() {
        gtasa_run_init3(nullptr);
        // This is the address of the module's own table, so later reads see what each frame leaves
        // there.
        slots = &h.Global<SlotTable>("aSkyboxes");
        ASSERT_NE(nullptr, h.Global<void*>("pSkyAtomic"));
        ASSERT_NE(nullptr, (*slots)[0]);
    }

    // The game's values of frame i, and what passes between frames.
    static void SetGame(int i) {
        // One cycle takes about 524 frames (2 pi / 0.012), so the run passes through nearly two.
        // At 1 it is night and shade is 0; at 0 it is day and shade is 220.
        float dayNight = 0.5f + 0.5f * sinf((float)i * 0.012f);
        int16_t shade = (int16_t)(220.0f * (1.0f - dayNight));
        const int16_t colours[6] = {shade, shade, shade, shade, shade, shade};
        gtasa_set_colours(colours);
        gtasa_set_day_night_balance(dayNight);
        gtasa_set_sun_height(0.6f * cosf((float)i * 0.012f));
        gtasa_set_timer(1.0f + 0.5f * sinf((float)i * 0.05f), 1.0f);
        gtasa_set_wind(1.0f + sinf((float)i * 0.03f));
        gtasa_set_far_clip(1500.0f + 500.0f * sinf((float)i * 0.02f));
        gtasa_set_camera_position((float)i, 2.0f * (float)i, 10.0f, i % 2);
        gtasa_set_under_waterness(i >= 800 && i < 850 ? 0.6f : 0.0f);
        gtasa_set_weather_region(i >= 300 && i < 700 ? 2 : 0);
        // Weather 0 holds for 200 frames, then blends into 8: frame 300 gives 0.5 and frame 399
        // gives 0.995. From frame 400 both types are 8.
        if (i < 200)
            gtasa_set_weather(0, 0, 0, 0.0f);
        else if (i < 400)
            gtasa_set_weather(0, 8, 0, (float)(i - 200) / 200.0f);
        else
            gtasa_set_weather(8, 8, 0, 0.0f);
        // This skip falls inside the weather blend, and the gate stays at 500 until frame 600 sets
        // it back to 0.
        if (i == 250) {
            gtasa_set_camera_gate(500.0f);
            gtasa_run_pass_time(5000);
        }
        if (i == 600) {
            gtasa_set_camera_gate(0.0f);
            gtasa_run_pass_time(300);
        }
        if (i == 900) gtasa_run_pass_time(0);
    }

    ModuleHarness h;
    SlotTable* slots = nullptr;
};

TEST_F(E2eSky, ThousandFramesStayInRange) {
    Init();
    const float* fog = &h.Global<float>("fogDensity");
    const float* increase = &h.Global<float>("increaseRot");
    const float* city = &h.Global<float>("inCityFactor");
    const float* colour = h.Global<float[4]>("vecSkyColor");
    const float* scales[3] = {h.Global<float[3]>("oldSkyboxScale"), h.Global<float[3]>("newSkyboxScale"),
                              h.Global<float[3]>("starsSkyboxScale")};

    int draws = 0, starDraws = 0, framesWithTwoWeathers = 0;
    float cityMax = 0.0f, increaseMax = 0.0f;
    for (int i = 0; i < 1000; i++) {
        SetGame(i);
        // Without this the checks below would count the events of earlier frames again.
        gtasa_events_clear();
        gtasa_run_frame();
        int weatherDraws = 0;
        for (const GtasaEvent* e : ModuleHarness::Events(GE_DRAW)) {
            ASSERT_GE(e->draw.alpha, 0) << "frame " << i;
            ASSERT_LE(e->draw.alpha, 255) << "frame " << i;
            ASSERT_EQ(e->draw.alpha, (int)e->draw.materialAlpha) << "frame " << i;
            draws++;
            // Full ambient marks a star draw. The rest are weather draws, and two of them in one
            // frame mean the old and the new sky both show.
            if (e->draw.fullAmbient)
                starDraws++;
            else
                weatherDraws++;
        }
        if (weatherDraws == 2) framesWithTwoWeathers++;
        ASSERT_EQ(1u, ModuleHarness::Events(GE_ROUTINE, "RenderClouds").size()) << "frame " << i;
        // This reads all 21 slots, including numbers the data file does not list, so each must
        // hold a record by now.
        for (int s = 0; s < 21; s++) {
            float r = (*slots)[s]->rotation;
            ASSERT_TRUE(Finite(r)) << "slot " << s << " frame " << i;
            ASSERT_LE(r, 360.0f) << "slot " << s << " frame " << i;
        }
        ASSERT_TRUE(Finite(*fog) && Finite(*increase) && Finite(*city)) << "frame " << i;
        for (int k = 0; k < 4; k++) ASSERT_TRUE(Finite(colour[k])) << "colour " << k << " frame " << i;
        for (const float* scale : scales)
            for (int k = 0; k < 3; k++) ASSERT_TRUE(Finite(scale[k])) << "frame " << i;
        if (*city > cityMax) cityMax = *city;
        if (*increase > increaseMax) increaseMax = *increase;
    }
    EXPECT_GE(draws, 1000);
    EXPECT_GT(starDraws, 100) << "the nights show stars";
    EXPECT_GT(framesWithTwoWeathers, 100) << "the change of weather cross-fades";
    EXPECT_GT(cityMax, 0.5f) << "the city visit raises the city factor";
    // The region goes back to 0 at frame 700, which gives the factor 300 frames to fall from its
    // peak.
    EXPECT_LT(*city, cityMax) << "and leaving lowers it";
    EXPECT_GT(increaseMax, 0.0f) << "the time skip speeds the sky up";
    EXPECT_EQ(0.0f, *increase) << "and the speed-up wears off";
}

// Init is counted first as a control: it must show at least 21 allocations, or the zeros after the
// frames would prove nothing.
TEST_F(E2eSky, NothingAllocatedPerFrame) {
    if (!AllocCounterAvailable()) GTEST_SKIP() << "the address sanitizer owns malloc: it cannot be counted here";
    ASSERT_TRUE(AllocCounterInit());
    AllocCounterStart();
    Init();
    AllocCounterStop();
    EXPECT_GE(AllocCounterTake().module.allocations, 21) << "the count sees the module's slot records";
    AllocCounterStart();
    for (int i = 0; i < 1000; i++) {
        SetGame(i);
        gtasa_run_frame();
    }
    AllocCounterStop();
    EXPECT_GT(gtasa_event_count(), 1000) << "the frames ran";
    const AllocCounts frames = AllocCounterTake();
    EXPECT_EQ(0, frames.module.allocations);
    // Releases are checked too, so a frame that frees memory kept from Init also fails.
    EXPECT_EQ(0, frames.module.releases);
}

}  // namespace
