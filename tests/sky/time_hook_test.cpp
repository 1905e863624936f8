// The time hook: the direct turn above the camera gate, the speed-up below it, nothing at all
// under the extra colour or weather 20, and always the game's own routine last with its result.
#include "sky_fixture.h"

namespace {

enum Branch { kTurn, kBoost, kNone };

struct PassTimeCase {
    const char* name;
    float gate;
    uint32_t amount;
    float timeStep;
    uint16_t oldWeather, newWeather, forcedWeather;
    uint32_t extraColour;
    float increaseRot;  // before the call
    Branch branch;
    float logarithm;    // log10 of the amount, as the case is meant (0 for 0)
};

const PassTimeCase kPassTimeCases[] = {
    {"Gate160Boosts", 160.0f, 100, 1.0f, 0, 3, 0, 0, 0.0f, kBoost, 2.0f},
    {"GateJustAbove160Turns", 160.0001f, 100, 1.0f, 0, 3, 0, 0, 0.0f, kTurn, 2.0f},
    {"Amount100Turn", 500.0f, 100, 1.0f, 0, 3, 0, 0, 0.5f, kTurn, 2.0f},
    {"Amount1Turn", 500.0f, 1, 1.0f, 0, 3, 0, 0, 0.5f, kTurn, 0.0f},
    {"Amount100BoostCapped", 0.0f, 100, 1.0f, 0, 3, 0, 0, 0.0f, kBoost, 2.0f},
    {"Amount1FloorBoostCapLowers", 0.0f, 1, 1.0f, 0, 3, 0, 0, 5.0f, kBoost, 0.0f},
    {"Amount1000BoostOnTopOfEarlier", 0.0f, 1000, 1.0f, 0, 3, 0, 0, 1.0f, kBoost, 3.0f},
    {"ExtraColourOnNothing", 0.0f, 100, 1.0f, 0, 3, 0, 1, 0.5f, kNone, 2.0f},
    {"OldWeather20Nothing", 0.0f, 100, 1.0f, 20, 3, 0, 0, 0.5f, kNone, 2.0f},
    {"NewWeather20Nothing", 0.0f, 100, 1.0f, 0, 20, 0, 0, 0.5f, kNone, 2.0f},
    {"ForcedWeather20Nothing", 0.0f, 100, 1.0f, 0, 3, 20, 0, 0.5f, kNone, 2.0f},
    {"Weather20StillTurnsAboveTheGate", 500.0f, 100, 1.0f, 20, 3, 20, 1, 0.5f, kTurn, 2.0f},
    {"WeathersAbove20TurnSlot1", 500.0f, 100, 1.0f, 21, 65535, 0, 0, 0.0f, kTurn, 2.0f},
    {"EqualWeathersGetBothIncrements", 500.0f, 10, 1.0f, 3, 3, 0, 0, 0.0f, kTurn, 1.0f},
    {"Amount0Turn", 500.0f, 0, 1.0f, 0, 3, 0, 0, 0.0f, kTurn, 0.0f},
    {"Amount0Boost", 0.0f, 0, 1.0f, 0, 3, 0, 0, 0.0f, kBoost, 0.0f},
    {"Amount0TimeStep0", 0.0f, 0, 0.0f, 0, 3, 0, 0, 0.5f, kBoost, 0.0f},
    {"SlowTimeStepTurn", 500.0f, 250, 0.25f, 1, 8, 0, 0, 0.0f, kTurn, 2.39794f},
};

void PrintTo(const PassTimeCase& c, std::ostream* os) { *os << c.name; }

class PassTime : public SkyFixture, public ::testing::WithParamInterface<PassTimeCase> {};

int SlotOf(uint16_t weather) { return weather > 20 ? 1 : weather; }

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
    SkyState expected = ModelPassTime(before, game, c.amount);
    EXPECT_FLOAT_BITS(expected.increaseRot, after.increaseRot);
    for (int i = 0; i < 21; i++) EXPECT_FLOAT_BITS(expected.rotation[i], after.rotation[i]) << "slot " << i;

    // The same with the logarithm as the case gives it, in the words of the rule.
    const float step = c.timeStep * 1.6666666f;
    const float a = c.logarithm * 100.0f;
    const int o = SlotOf(c.oldWeather), n = SlotOf(c.newWeather);
    switch (c.branch) {
    case kTurn: {
        float rotation[21];
        for (int i = 0; i < 21; i++) rotation[i] = before.rotation[i];
        rotation[o] = rotation[o] + (a + 0.1f) * step;
        rotation[n] = rotation[n] + (a + 0.07f) * step;
        rotation[20] = rotation[20] + (a + 0.005f) * step;
        if (c.logarithm == 2.0f || c.logarithm == 0.0f || c.logarithm == 1.0f)
            for (int i = 0; i < 21; i++) EXPECT_FLOAT_BITS(rotation[i], after.rotation[i]) << "slot " << i;
        EXPECT_FLOAT_BITS(c.increaseRot, after.increaseRot);
        break;
    }
    case kBoost: {
        float boost = c.logarithm * step;
        if (boost < step * 0.1f) boost = step * 0.1f;
        float raised = c.increaseRot + boost;
        float cap = step * (boost * 0.5f);
        EXPECT_FLOAT_BITS(raised > cap ? cap : raised, after.increaseRot);
        for (int i = 0; i < 21; i++) EXPECT_FLOAT_BITS(before.rotation[i], after.rotation[i]) << "slot " << i;
        break;
    }
    case kNone:
        EXPECT_FLOAT_BITS(c.increaseRot, after.increaseRot);
        for (int i = 0; i < 21; i++) EXPECT_FLOAT_BITS(before.rotation[i], after.rotation[i]) << "slot " << i;
        break;
    }
    EXPECT_TRUE(after.increaseRot == after.increaseRot && after.increaseRot - after.increaseRot == 0.0f)
        << "finite";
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
