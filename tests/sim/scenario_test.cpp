// The scenario reader: what each event line becomes, and the error line for each kind of fault.
#include <gtest/gtest.h>

#include <string>

#include "scenario.h"

using sim::EventKind;
using sim::Scenario;
using sim::ScenarioEvent;

namespace {

// Feeds short scripts held in memory to sim::ParseScenario and compares the events, or the one
// error text, that come back. Two tables drive the parameterised tests: a GoodLine pairs a line
// with the event fields it must give, a BadLine pairs one with its message. The plain tests take
// what a single row cannot show: fade spans, order between lines and the end of the run. Times
// become frames only when a rate is passed to FrameAt, CheckOrder or EndFrame, so one parsed
// Scenario can be asked at several rates.
struct GoodLine {
    const char* text;
    EventKind kind;
    long frameAt30;  // the frame at 30 frames per game minute
    double value;
    int type1, type2;
    bool on, automatic;
};
// GoogleTest finds this through the argument's namespace, so it must stay beside GoodLine; without
// it a failing case is printed as the raw bytes of the struct.
void PrintTo(const GoodLine& g, std::ostream* os) { *os << g.text; }

class ScenarioLine : public testing::TestWithParam<GoodLine> {};

TEST_P(ScenarioLine, ReadsAsItsEvent) {
    const GoodLine& g = GetParam();
    Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario(std::string("# a comment\n\n") + g.text + "\n", "t.scn", &s, &error)) << error;
    // This must stop the test on failure, since events[0] is read next.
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

// Fields that an event does not use are expected to be 0 or false, so a value put in the wrong
// field fails its row. Clock times are minutes after midnight: 06:30 is 6 x 60 + 30 = 390. Event
// times may pass a day: 25:00 is 1500 game minutes, x 30 = frame 45000. The flag automatic stands
// for the words "none" and "auto", and for a fade the flag on tells a span in game time from one
// in frames.
INSTANTIATE_TEST_SUITE_P(
    Scenario, ScenarioLine,
    testing::Values(GoodLine{"0:00 clock 06:30", EventKind::Clock, 0, 390.0, 0, 0, false, false},
                    GoodLine{"1:00 month 12", EventKind::Month, 1800, 0.0, 12, 0, false, false},
                    GoodLine{"0:00:01 weather 4 8 0.25", EventKind::Weather, 1, 0.25, 4, 8, false,
                             false},  // half a frame rounds up
                    GoodLine{"f7 weather 21 65535", EventKind::Weather, 7, 0.0, 21, 65535, false, false},
                    GoodLine{"0:10 interp 0.5   # trailing comment", EventKind::Interp, 300, 0.5, 0, 0, false, false},
                    GoodLine{"0:10 forced none", EventKind::Forced, 300, 0.0, 0, 0, false, true},
                    GoodLine{"0:10 forced 19", EventKind::Forced, 300, 0.0, 19, 0, false, false},
                    GoodLine{"0:10 region desert", EventKind::Region, 300, 0.0, 4, 0, false, false},
                    GoodLine{"0:10 region 7", EventKind::Region, 300, 0.0, 7, 0, false, false},
                    GoodLine{"0:10 wind -1.5", EventKind::Wind, 300, -1.5, 0, 0, false, false},
                    GoodLine{"0:10 underwater 0.5", EventKind::UnderWater, 300, 0.5, 0, 0, false, false},
                    GoodLine{"0:10 farclip 900", EventKind::FarClip, 300, 900.0, 0, 0, false, false},
                    GoodLine{"0:10 timestep auto", EventKind::TimeStep, 300, 0.0, 0, 0, false, true},
                    GoodLine{"0:10 timestep 3", EventKind::TimeStep, 300, 3.0, 0, 0, false, false},
                    GoodLine{"0:10 timescale 0.5", EventKind::TimeScale, 300, 0.5, 0, 0, false, false},
                    GoodLine{"25:00 skip 4294967295", EventKind::Skip, 45000, 4294967295.0, 0, 0, false, false},
                    GoodLine{"0:10 gate 160.5", EventKind::Gate, 300, 160.5, 0, 0, false, false},
                    GoodLine{"0:10 cheat 19 on", EventKind::Cheat, 300, 0.0, 19, 0, true, false},
                    GoodLine{"0:10 cheat 110 off", EventKind::Cheat, 300, 0.0, 110, 0, false, false},
                    GoodLine{"0:10 extracolour on", EventKind::ExtraColour, 300, 0.0, 0, 0, true, false},
                    GoodLine{"0:10 fade 9 600", EventKind::Fade, 300, 0.0, 9, 0, false, false},
                    GoodLine{"0:10 fade 9 0:20", EventKind::Fade, 300, 0.0, 9, 0, true, false},
                    GoodLine{"24:00 end", EventKind::End, 43200, 0.0, 0, 0, false, false}));

TEST(Scenario, FadeSpanIsFramesOrGameTime) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario("0:00 fade 9 600\n0:00 fade 9 0:20\n", "t.scn", &s, &error)) << error;
    // A bare number is kept as the frame count it is, whatever the rate.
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

// Several rows sit one step past a limit: weather type 65536 where the good table accepts 65535,
// cheat 111 where it accepts 110, month 13 after 12. The value 24:00 is refused as a clock time,
// though the good table accepts it as the time of an event.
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

TEST(Scenario, EventsOutOfTimeOrderAreAnErrorNamingTheLine) {
    Scenario s;
    std::string error;
    // Parsing succeeds although the lines are out of order: a game time and a frame number can be
    // compared only once the rate is known, so the order is left to CheckOrder. At 30 frames per
    // minute 1:00 is frame 1800, well after f10.
    ASSERT_TRUE(sim::ParseScenario("1:00 wind 1\nf10 wind 2\n2:00 wind 3\n", "o.scn", &s, &error)) << error;
    EXPECT_FALSE(s.CheckOrder(30, &error));
    EXPECT_EQ(error, "o.scn:2: this event comes before the one on line 1 (events must be in time order)");
    // At one frame per game minute, 1:00 is frame 60: still after frame 10.
    EXPECT_FALSE(s.CheckOrder(1, &error));
    // The same Scenario is parsed into again, and its old events must be gone: the earlier 1:00
    // followed by f10 would still fail the check. The new frames rise as 0, 10, 3600.
    ASSERT_TRUE(sim::ParseScenario("0:00 wind 1\nf10 wind 2\n2:00 wind 3\n", "o.scn", &s, &error)) << error;
    EXPECT_TRUE(s.CheckOrder(30, &error)) << error;
}

TEST(Scenario, TheRunEndsAtTheFirstEndEvent) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario("0:00 wind 1\n", "t.scn", &s, &error));
    // Without an end event the result is -1, which cannot be mistaken for an end at frame 0.
    EXPECT_EQ(s.EndFrame(30), -1);
    ASSERT_TRUE(sim::ParseScenario("2:00 end\n3:00 end\n", "t.scn", &s, &error));
    // 2:00 is 120 game minutes, x 30 = 3600; the later end at 3:00 would give 5400.
    EXPECT_EQ(s.EndFrame(30), 3600);
    EXPECT_EQ(s.EndFrame(1), 120);
}

}  // namespace
