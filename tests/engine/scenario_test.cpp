// The scenario reader: what each event line becomes, and the error line for each kind of fault.
#include <gtest/gtest.h>

#include <string>

#include "scenario.h"

using sim::EventKind;
using sim::Scenario;
using sim::ScenarioEvent;

namespace {

// A line names what its event holds; the rest is 0 and off.
struct GoodLine {
    const char* text;
    EventKind kind;
    long frameAt30;  // the frame at 30 frames per game minute
    // The meaning depends on the kind: a clock time is held in minutes after midnight, so 06:30 is
    // 390, while wind, far clip or skip hold the number as written.
    double value = 0.0;
    // Besides weather types, type1 carries the month, the region, the forced weather, the cheat
    // number and the first number of a fade.
    int type1 = 0, type2 = 0;
    // For a fade, `on` says that the span was given as game time and not in frames. `automatic`
    // stands for the words "none" and "auto", which take the place of a number.
    bool on = false, automatic = false;
};
// GoogleTest calls this to print the parameter, so a failure shows the scenario line itself.
void PrintTo(const GoodLine& g, std::ostream* os) { *os << g.text; }

class ScenarioLine : public testing::TestWithParam<GoodLine> {};

TEST_P(ScenarioLine, ReadsAsItsEvent) {
    const GoodLine& g = GetParam();
    Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario(std::string("# a comment\n\n") + g.text + "\n", "t.scn", &s, &error)) << error;
    // This must stop the test on a wrong count, since the next line takes the first event.
    ASSERT_EQ(s.events.size(), 1u);
    const ScenarioEvent& e = s.events[0];
    EXPECT_EQ(e.line, 3);
    EXPECT_EQ(e.kind, g.kind) << g.text;
    EXPECT_EQ(e.FrameAt(30), g.frameAt30) << g.text;
    EXPECT_DOUBLE_EQ(e.value, g.value) << g.text;
    EXPECT_EQ(e.type1, g.type1) << g.text;
    EXPECT_EQ(e.type2, g.type2) << g.text;
    EXPECT_EQ(e.on, g.on) << g.text;
    EXPECT_EQ(e.automatic, g.automatic) << g.text;
}

// Frames come from minutes times 30: 1:00 gives 1800 and 25:00 gives 45000, so hours may run past
// a day. A time written as f7 is frame 7 at once. Several rows sit on the edge of a range, such as
// month 12, weather 65535 and cheat 110; their neighbours just outside are among the faults below.
INSTANTIATE_TEST_SUITE_P(
    Scenario, ScenarioLine,
    testing::Values(
        GoodLine{.text = "0:00 clock 06:30", .kind = EventKind::Clock, .frameAt30 = 0, .value = 390.0},
        GoodLine{.text = "1:00 month 12", .kind = EventKind::Month, .frameAt30 = 1800, .type1 = 12},
        GoodLine{.text = "0:00:01 weather 4 8 0.25",
                 .kind = EventKind::Weather,
                 .frameAt30 = 1,
                 .value = 0.25,
                 .type1 = 4,
                 .type2 = 8},  // half a frame rounds up
        GoodLine{
            .text = "f7 weather 21 65535", .kind = EventKind::Weather, .frameAt30 = 7, .type1 = 21, .type2 = 65535},
        GoodLine{
            .text = "0:10 interp 0.5   # trailing comment", .kind = EventKind::Interp, .frameAt30 = 300, .value = 0.5},
        GoodLine{.text = "0:10 forced none", .kind = EventKind::Forced, .frameAt30 = 300, .automatic = true},
        GoodLine{.text = "0:10 forced 19", .kind = EventKind::Forced, .frameAt30 = 300, .type1 = 19},
        GoodLine{.text = "0:10 region desert", .kind = EventKind::Region, .frameAt30 = 300, .type1 = 4},
        GoodLine{.text = "0:10 region 7", .kind = EventKind::Region, .frameAt30 = 300, .type1 = 7},
        GoodLine{.text = "0:10 wind -1.5", .kind = EventKind::Wind, .frameAt30 = 300, .value = -1.5},
        GoodLine{.text = "0:10 underwater 0.5", .kind = EventKind::UnderWater, .frameAt30 = 300, .value = 0.5},
        GoodLine{.text = "0:10 farclip 900", .kind = EventKind::FarClip, .frameAt30 = 300, .value = 900.0},
        GoodLine{.text = "0:10 timestep auto", .kind = EventKind::TimeStep, .frameAt30 = 300, .automatic = true},
        GoodLine{.text = "0:10 timestep 3", .kind = EventKind::TimeStep, .frameAt30 = 300, .value = 3.0},
        GoodLine{.text = "0:10 timescale 0.5", .kind = EventKind::TimeScale, .frameAt30 = 300, .value = 0.5},
        GoodLine{.text = "25:00 skip 4294967295", .kind = EventKind::Skip, .frameAt30 = 45000, .value = 4294967295.0},
        GoodLine{.text = "0:10 gate 160.5", .kind = EventKind::Gate, .frameAt30 = 300, .value = 160.5},
        GoodLine{.text = "0:10 cheat 19 on", .kind = EventKind::Cheat, .frameAt30 = 300, .type1 = 19, .on = true},
        GoodLine{.text = "0:10 cheat 110 off", .kind = EventKind::Cheat, .frameAt30 = 300, .type1 = 110},
        GoodLine{.text = "0:10 extracolour on", .kind = EventKind::ExtraColour, .frameAt30 = 300, .on = true},
        GoodLine{.text = "0:10 fade 9 600", .kind = EventKind::Fade, .frameAt30 = 300, .type1 = 9},
        GoodLine{.text = "0:10 fade 9 0:20", .kind = EventKind::Fade, .frameAt30 = 300, .type1 = 9, .on = true},
        GoodLine{.text = "24:00 end", .kind = EventKind::End, .frameAt30 = 43200}));

// Both fades last equally long at 30 frames per game minute: 0:20 is 1200 game seconds, or 20 * 30
// = 600 frames. The stored spans differ because the rate is not known while parsing.
TEST(Scenario, FadeSpanIsFramesOrGameTime) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario("0:00 fade 9 600\n0:00 fade 9 0:20\n", "t.scn", &s, &error)) << error;
    EXPECT_EQ(s.events[0].span, 600);
    EXPECT_EQ(s.events[1].span, 20 * 60);  // game seconds, turned into frames at the run's rate
}

struct BadLine {
    const char* text;
    const char* message;  // what the error line must say after "bad.scn:2: "
};
void PrintTo(const BadLine& b, std::ostream* os) { *os << b.text; }

class ScenarioFault : public testing::TestWithParam<BadLine> {};

TEST_P(ScenarioFault, IsOneErrorNamingTheLine) {
    const BadLine& b = GetParam();
    Scenario s;
    std::string error;
    EXPECT_FALSE(sim::ParseScenario(std::string("0:00 month 7\n") + b.text + "\n0:00 end\n", "bad.scn", &s, &error));
    EXPECT_EQ(error, std::string("bad.scn:2: ") + b.message);
}

// The numbers lie just past their limits: 65536, month 13, cheat 111, minute 61. A clock of 24:00
// is refused although an event may happen at 24:00, because the clock is a time of day and the
// other counts from the start. The word nan must fail even though C's own number parsing accepts
// it.
INSTANTIATE_TEST_SUITE_P(Scenario, ScenarioFault,
                         testing::Values(BadLine{"0:10 wheather 1 2", "unknown event \"wheather\""},
                                         BadLine{"10 weather 1 2", "bad time \"10\" (H:MM, H:MM:SS or fN)"},
                                         BadLine{"0:61 weather 1 2", "bad time \"0:61\" (H:MM, H:MM:SS or fN)"},
                                         BadLine{"fx weather 1 2", "bad frame number \"fx\""},
                                         BadLine{"0:10", "expected a time and an event, found \"0:10\""},
                                         BadLine{"0:10 weather 1", "\"weather\" takes OLD NEW [INTERP]"},
                                         BadLine{"0:10 weather 1 65536", "bad weather type \"65536\""},
                                         BadLine{"0:10 weather 1 2 half", "bad interpolation \"half\""},
                                         BadLine{"0:10 month 13", "bad month \"13\" (1 to 12)"},
                                         BadLine{"0:10 clock 24:00", "bad clock time \"24:00\""},
                                         BadLine{"0:10 wind strong", "bad number \"strong\" for \"wind\""},
                                         BadLine{"0:10 farclip nan", "bad number \"nan\" for \"farclip\""},
                                         BadLine{"0:10 skip -5", "bad skip amount \"-5\""},
                                         BadLine{"0:10 cheat 111 on", "bad cheat number \"111\" (0 to 110)"},
                                         BadLine{"0:10 cheat 19 yes", "bad switch \"yes\" (on or off)"},
                                         BadLine{"0:10 fade 9 0", "bad fade span \"0\" (frames above 0, or H:MM)"},
                                         BadLine{"0:10 region moon", "bad region \"moon\""},
                                         BadLine{"0:10 end now", "\"end\" takes nothing"}));

// Parsing accepts events in any order. The order is a separate check because a line given in
// minutes can only be compared with one given in frames once the rate is known.
TEST(Scenario, EventsOutOfTimeOrderAreAnErrorNamingTheLine) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario("1:00 wind 1\nf10 wind 2\n2:00 wind 3\n", "o.scn", &s, &error)) << error;
    EXPECT_FALSE(s.CheckOrder(30, &error));
    EXPECT_EQ(error, "o.scn:2: this event comes before the one on line 1 (events must be in time order)");
    // At one frame per game minute, 1:00 is frame 60: still after frame 10.
    EXPECT_FALSE(s.CheckOrder(1, &error));
    // The same scenario object is read into again, so parsing has to replace the earlier events.
    // The frames are now 0, 10 and 3600.
    ASSERT_TRUE(sim::ParseScenario("0:00 wind 1\nf10 wind 2\n2:00 wind 3\n", "o.scn", &s, &error)) << error;
    EXPECT_TRUE(s.CheckOrder(30, &error)) << error;
}

TEST(Scenario, TheRunEndsAtTheFirstEndEvent) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario("0:00 wind 1\n", "t.scn", &s, &error));
    // With no end event the result is -1, which cannot be mistaken for an end at frame 0.
    EXPECT_EQ(s.EndFrame(30), -1);
    ASSERT_TRUE(sim::ParseScenario("2:00 end\n3:00 end\n", "t.scn", &s, &error));
    // 2:00 is 120 minutes, so 3600 frames at 30 and 120 at 1. Taking the later end would give 5400
    // and 180.
    EXPECT_EQ(s.EndFrame(30), 3600);
    EXPECT_EQ(s.EndFrame(1), 120);
}

}  // namespace
