// The time hook: the direct turn above the camera gate, the speed-up below it, nothing at all
// under the extra colour or weather 20, and always the game's own routine last with its result.
#include "sky_fixture.h"

namespace {

// A slot the call turns, and its rotation afterwards as bits.
struct Turned {
    int slot;
    uint32_t rotation;
};

// Every slot starts at 7.5 x slot + 0.25 degrees (slot 0 at 0.25, 1 at 7.75, 3 at 22.75, 8 at
// 60.25, 20 at 150.25) and keeps it unless the case lists it. The step is the time step x
// 1.6666666: 1.6666666 (0x3FD55555) at a time step of 1. The logarithm is the correctly rounded
// log10f the suite gives the module (standins/math/log10f.cpp); an amount of 0 counts as logarithm 0.
// A case names what it sets; the rest is the usual: a time step of 1, the weathers 0 and 3, no
// forced weather, no extra colour, no speed-up before the call and none after it.
struct PassTimeCase {
    const char* name;
    float gate;
    uint32_t amount;
    float timeStep = 1.0f;
    uint16_t oldWeather = 0;
    uint16_t newWeather = 3;
    uint16_t forcedWeather = 0;
    uint32_t extraColour = 0;
    float increaseRot = 0.0f;         // before the call
    uint32_t increaseRotAfter = 0x0;  // bits
    std::vector<Turned> turned = {};
};

// The direct turn at log 2 (a = 200) of weathers 0 and 3, and at log 0 (a = 0).
const std::vector<Turned> kTurnAt200 = {
    {0, 0x43A6E000u},   // 333.75 = 0.25 + (200 + 0.1) x 1.6666666
    {3, 0x43B2199Au},   // 356.2 = 22.75 + (200 + 0.07) x 1.6666666
    {20, 0x43F1CBBCu},  // 483.59167 = 150.25 + (200 + 0.005) x 1.6666666
};
const std::vector<Turned> kTurnAt0 = {
    {0, 0x3ED55556u},   // 0.41666669 = 0.25 + 0.1 x 1.6666666
    {3, 0x41B6EEEFu},   // 22.866667 = 22.75 + 0.07 x 1.6666666
    {20, 0x43164222u},  // 150.25833 = 150.25 + 0.005 x 1.6666666
};

const PassTimeCase kPassTimeCases[] = {
    // boost 2 x 1.6666666 = 3.3333333, capped at 1.6666666 x (3.3333333 x 0.5) = 2.7777777
    {.name = "Gate160Boosts", .gate = 160.0f, .amount = 100, .increaseRotAfter = 0x4031C71Cu},
    {.name = "GateJustAbove160Turns", .gate = 160.0001f, .amount = 100, .turned = kTurnAt200},
    {.name = "Amount100Turn",
     .gate = 500.0f,
     .amount = 100,
     .increaseRot = 0.5f,
     .increaseRotAfter = 0x3F000000u,
     .turned = kTurnAt200},
    {.name = "Amount1Turn",
     .gate = 500.0f,
     .amount = 1,
     .increaseRot = 0.5f,
     .increaseRotAfter = 0x3F000000u,
     .turned = kTurnAt0},
    {.name = "Amount100BoostCapped", .gate = 0.0f, .amount = 100, .increaseRotAfter = 0x4031C71Cu},
    // boost 0 x 1.6666666, raised to the floor 1.6666666 x 0.1 = 0.16666667; 5.1666667 is capped
    // at 1.6666666 x (0.16666667 x 0.5) = 0.1388889
    {.name = "Amount1FloorBoostCapLowers",
     .gate = 0.0f,
     .amount = 1,
     .increaseRot = 5.0f,
     .increaseRotAfter = 0x3E0E38E4u},
    // boost 3 x 1.6666666 = 5; 1 + 5 is capped at 1.6666666 x 2.5 = 4.1666665
    {.name = "Amount1000BoostOnTopOfEarlier",
     .gate = 0.0f,
     .amount = 1000,
     .increaseRot = 1.0f,
     .increaseRotAfter = 0x40855555u},
    {.name = "ExtraColourOnNothing",
     .gate = 0.0f,
     .amount = 100,
     .extraColour = 1,
     .increaseRot = 0.5f,
     .increaseRotAfter = 0x3F000000u},
    {.name = "OldWeather20Nothing",
     .gate = 0.0f,
     .amount = 100,
     .oldWeather = 20,
     .increaseRot = 0.5f,
     .increaseRotAfter = 0x3F000000u},
    {.name = "NewWeather20Nothing",
     .gate = 0.0f,
     .amount = 100,
     .newWeather = 20,
     .increaseRot = 0.5f,
     .increaseRotAfter = 0x3F000000u},
    {.name = "ForcedWeather20Nothing",
     .gate = 0.0f,
     .amount = 100,
     .forcedWeather = 20,
     .increaseRot = 0.5f,
     .increaseRotAfter = 0x3F000000u},
    // slot 20 turns as the previous weather and as the stars:
    // 150.25 + (200 + 0.1) x 1.6666666 + (200 + 0.005) x 1.6666666 = 817.09167
    {.name = "Weather20StillTurnsAboveTheGate",
     .gate = 500.0f,
     .amount = 100,
     .oldWeather = 20,
     .forcedWeather = 20,
     .extraColour = 1,
     .increaseRot = 0.5f,
     .increaseRotAfter = 0x3F000000u,
     .turned = {{3, 0x43B2199Au}, {20, 0x444C45DEu}}},
    // both weathers select slot 1: 7.75 + (200 + 0.1) x 1.6666666 + (200 + 0.07) x 1.6666666 = 674.7
    {.name = "WeathersAbove20TurnSlot1",
     .gate = 500.0f,
     .amount = 100,
     .oldWeather = 21,
     .newWeather = 65535,
     .turned = {{1, 0x4428ACCDu}, {20, 0x43F1CBBCu}}},
    // log 1: 22.75 + (100 + 0.1) x 1.6666666 + (100 + 0.07) x 1.6666666 = 356.36664;
    // 150.25 + (100 + 0.005) x 1.6666666 = 316.92499
    {.name = "EqualWeathersGetBothIncrements",
     .gate = 500.0f,
     .amount = 10,
     .oldWeather = 3,
     .turned = {{3, 0x43B22EEEu}, {20, 0x439E7666u}}},
    {.name = "Amount0Turn", .gate = 500.0f, .amount = 0, .turned = kTurnAt0},
    // the floor 0.16666667, capped at 0.1388889
    {.name = "Amount0Boost", .gate = 0.0f, .amount = 0, .increaseRotAfter = 0x3E0E38E4u},
    // step 0: boost 0, and 0.5 + 0 is capped at 0 x 0 = 0
    {.name = "Amount0TimeStep0", .gate = 0.0f, .amount = 0, .timeStep = 0.0f, .increaseRot = 0.5f},
    // A time step of -0 over a speed-up of -0 (which a caller may have left): the boost 0 x -0 =
    // -0 is not below the floor -0 x 0.1 = -0, the sum -0 + -0 is -0, and -0 is not above the cap
    // -0 x (-0 x 0.5) = +0, so the speed-up keeps its sign.
    {.name = "Amount0NegativeZeroStepKeepsANegativeZero",
     .gate = 0.0f,
     .amount = 0,
     .timeStep = -0.0f,
     .increaseRot = -0.0f,
     .increaseRotAfter = 0x80000000u},
    // log10(250) = 2.3979399 (0x401977D9), a = 239.79399; step 0.25 x 1.6666666 = 0.41666666
    {.name = "SlowTimeStepTurn",
     .gate = 500.0f,
     .amount = 250,
     .timeStep = 0.25f,
     .oldWeather = 1,
     .newWeather = 8,
     .turned =
         {
             {1, 0x42D76963u},   // 107.70583 = 7.75 + (239.79399 + 0.1) x 0.41666666
             {8, 0x4320317Eu},   // 160.19333 = 60.25 + (239.79399 + 0.07) x 0.41666666
             {20, 0x437A2A8Fu},  // 250.16624 = 150.25 + (239.79399 + 0.005) x 0.41666666
         }},
};

void PrintTo(const PassTimeCase& c, std::ostream* os) { *os << c.name; }

class PassTime : public SkyFixture, public ::testing::WithParamInterface<PassTimeCase> {};

TEST_P(PassTime, ChangesTheSkyThenRunsTheGame) {
    const PassTimeCase& c = GetParam();
    SkyState before = ReadState();
    before.increaseRot = c.increaseRot;
    for (int i = 0; i < 21; i++) before.rotation[i] = 7.5f * (float)i + 0.25f;
    WriteState(before);
    game.gate = c.gate;
    game.timeStep = c.timeStep;
    game.oldWeather = c.oldWeather;
    game.newWeather = c.newWeather;
    game.forcedWeather = c.forcedWeather;
    game.extraColour = c.extraColour;
    game.Apply();
    gtasa_set_pass_time_result(0x7E57AB1Eu);
    gtasa_events_clear();

    EXPECT_EQ(0x7E57AB1Eu, gtasa_run_pass_time(c.amount));

    ASSERT_EQ(1, gtasa_event_count()) << "the game's routine, and nothing else of the game";
    EXPECT_EQ(GE_ROUTINE, gtasa_event_get(0)->kind);
    EXPECT_STREQ("PassTime", gtasa_event_get(0)->name);
    EXPECT_EQ((intptr_t)c.amount, gtasa_event_get(0)->a);

    SkyState after = ReadState();
    EXPECT_FLOAT_BITS(FloatOf(c.increaseRotAfter), after.increaseRot);
    for (int i = 0; i < 21; i++) {
        float expected = before.rotation[i];
        for (const Turned& t : c.turned)
            if (t.slot == i) expected = FloatOf(t.rotation);
        EXPECT_FLOAT_BITS(expected, after.rotation[i]) << "slot " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sky, PassTime, ::testing::ValuesIn(kPassTimeCases),
                         [](const ::testing::TestParamInfo<PassTimeCase>& info) { return info.param.name; });

// The turn is not wrapped by the hook; the next frame wraps and shares what it advances.
TEST_F(SkyFixture, TurnWrappedByTheNextFrame) {
    Frame();
    game.gate = 500.0f;
    game.Apply();
    gtasa_run_pass_time(1000000);
    SkyState s = ReadState();
    EXPECT_GT(s.rotation[0], 360.0f);
    EXPECT_GT(s.rotation[20], 360.0f);
    s.inUse[20] = true;  // keep the stars' angle through the refresh, as if they had been drawn
    WriteState(s);
    Frame();
    EXPECT_LE(ReadState().rotation[0], 360.0f);
    EXPECT_LE(ReadState().rotation[20], 360.0f);
}

TEST(SkyPassTimeBeforeInit, OnlyTheGameRuns) {
    ModuleHarness h;
    ASSERT_TRUE(h.LoadAll());
    gtasa_set_camera_gate(500.0f);
    gtasa_set_pass_time_result(42);
    gtasa_events_clear();
    EXPECT_EQ(42u, gtasa_run_pass_time(100));
    ASSERT_EQ(1, gtasa_event_count());
    EXPECT_STREQ("PassTime", gtasa_event_get(0)->name);
}

}  // namespace
