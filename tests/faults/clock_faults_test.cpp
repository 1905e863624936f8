// The calendar clock at the ends of a 32-bit time_t: its last second, the second after it (the
// most negative one), and time() failing with -1. The module seeds its generator with the second
// as an unsigned number, so a session runs and draws as with any other second, and the slots it
// refreshes get the angle that seeding with that number gives.
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include "harness.h"
#include "module_layouts.h"
#include "session.h"

namespace {

// The module's clock in this executable (exported with -rdynamic): a second a test chooses.
time_t g_now = 1700000000;

struct ClockCase {
    const char* name;
    uint32_t second;  // the bits of the 32-bit time_t
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

const ClockCase kClockCases[] = {
    {"UsualSecond", 1700000000u},
    {"LastSecondOf32Bits", 0x7FFFFFFFu},
    {"FirstSecondPastIt", 0x80000000u},
    {"TimeFails", 0xFFFFFFFFu},
};

class ClockFault : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockFault, TheSessionDrawsAndRefreshedSlotsTakeTheSecondsAngle) {
    const ClockCase& c = GetParam();
    ModuleHarness h;
    faults::WriteSky(h);
    ASSERT_TRUE(h.LoadAll());
    g_now = static_cast<time_t>(c.second);

    faults::Session s = faults::RunSession();
    // Day at weather 0 ("day"), night at weather 8 ("rain") with the stars, twice.
    EXPECT_EQ(5, s.draws);
    EXPECT_EQ(2u, s.passTimeResults.size());

    // Slot 5 has no texture and is never drawn: every frame refreshed it.
    srand(c.second);
    float angle = static_cast<float>(rand()) * kRandToDegrees;
    EXPECT_EQ(angle, (&h.Global<SkyboxSlot*>("aSkyboxes"))[5]->rotation);
}

INSTANTIATE_TEST_SUITE_P(Faults, ClockFault, ::testing::ValuesIn(kClockCases),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

}  // namespace

extern "C" time_t time(time_t* out) __THROW {
    if (out) *out = g_now;
    return g_now;
}
