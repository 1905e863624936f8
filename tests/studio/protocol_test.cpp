// The worker's protocol on its own: a request as the server writes it is the request the worker
// reads, a field not given is the batch preview's, and one past its limits is refused with the
// line naming it, as the worker answers it.
#include <gtest/gtest.h>

#include "operations.h"

namespace {

using nlohmann::json;
namespace protocol = studio::protocol;

// Each value set here differs from the one an absent field gets (1920 against 640, 350 against -1,
// Rgba against Png), so a field lost in Encode or Decode would show as its default. Width, height,
// pitch and fov also sit on their limits, which proves those ends are allowed.
TEST(StudioProtocol, APictureRequestReadsBackAsWritten) {
    protocol::PictureRequest r;
    r.when.atMinute = 5 * 60 + 50;
    r.width = 1920;
    r.height = 16;
    r.yaw = -12.5f;
    r.pitch = 89.0f;
    r.fov = 10.0f;
    r.caption = false;
    r.format = protocol::PictureFormat::Rgba;
    const json j = protocol::Encode(r);
    EXPECT_EQ(protocol::OpOf(j), "picture");
    protocol::PictureRequest back;
    std::string error;
    ASSERT_TRUE(protocol::Decode(j, &back, &error)) << error;
    EXPECT_EQ(back.when.atMinute, 350);
    EXPECT_EQ(back.width, 1920);
    EXPECT_EQ(back.height, 16);
    // Exact comparison of floats holds because -12.5, 89 and 10 have exact binary forms, so the
    // way through JSON need not round them.
    EXPECT_EQ(back.yaw, -12.5f);
    EXPECT_EQ(back.pitch, 89.0f);
    EXPECT_EQ(back.fov, 10.0f);
    EXPECT_FALSE(back.caption);
    EXPECT_EQ(back.format, protocol::PictureFormat::Rgba);
}

TEST(StudioProtocol, APictureRequestWithoutFieldsIsTheBatchPreviews) {
    protocol::PictureRequest r;
    std::string error;
    ASSERT_TRUE(protocol::Decode(json{{"op", "picture"}}, &r, &error)) << error;
    EXPECT_EQ(r.when.frame, 0);
    // -1 lies outside the 0 to 1439 that "at" accepts, so it can mark a request that gave no
    // minute.
    EXPECT_EQ(r.when.atMinute, -1);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 360);
    EXPECT_EQ(r.yaw, 0.0f);
    EXPECT_EQ(r.pitch, 20.0f);
    EXPECT_EQ(r.fov, 70.0f);
    EXPECT_TRUE(r.caption);
    EXPECT_EQ(r.format, protocol::PictureFormat::Png);
}

// A value of the wrong type is refused like one out of range, with the same line: 640.5 and "640"
// are not turned into 640, and 1 does not pass for true.
TEST(StudioProtocol, AFieldPastItsLimitsIsRefusedByName) {
    const struct {
        json fields;
        const char* error;
    } bad[] = {
        {{{"width", 15}}, "width: 16 to 1920"},
        {{{"width", 1921}}, "width: 16 to 1920"},
        {{{"height", 1081}}, "height: 16 to 1080"},
        {{{"width", 640.5}}, "width: 16 to 1920"},
        {{{"width", "640"}}, "width: 16 to 1920"},
        {{{"pitch", -89.5}}, "pitch: -89 to 89"},
        {{{"fov", 121}}, "fov: 10 to 120"},
        {{{"yaw", "0"}}, "yaw: -360 to 360"},
        {{{"at", 1440}}, "at: 0 to 1439"},
        {{{"frame", -1}}, "frame:"},
        {{{"caption", 1}}, "caption: true or false"},
        {{{"format", "jpeg"}}, "format: png or rgba"},
    };
    for (const auto& c : bad) {
        json j = c.fields;
        // With the op set, the one bad field is all that is left to refuse.
        j["op"] = "picture";
        protocol::PictureRequest r;
        std::string error;
        EXPECT_FALSE(protocol::Decode(j, &r, &error)) << j.dump();
        // Only the start of the message is compared, so it must open with the field's name. For
        // "frame:" the wording after the name is left open.
        EXPECT_EQ(error.find(c.error), 0u) << j.dump() << ": " << error;
    }
    protocol::EditsRequest edits;
    std::string error;
    EXPECT_FALSE(protocol::Decode(json{{"op", "edits"}}, &edits, &error));
    EXPECT_EQ(error, "edits: scenario lines");
    // A message that is no JSON object has to come back as false. An exception thrown from Decode
    // would fail the test.
    EXPECT_FALSE(protocol::Decode(json::array(), &edits, &error));
}

TEST(StudioProtocol, ACrashReportSaysHowTheModuleEndedWhichProcess) {
    protocol::Crash c;
    c.role = "live";
    c.signal = "SIGSEGV";
    c.what = "playing to frame 200";
    protocol::Crash back;
    // Encode and IsCrash form a round trip, with IsCrash both recognising the message and filling
    // `back`. The assert matters because Describe would otherwise word an unfilled report.
    ASSERT_TRUE(protocol::IsCrash(protocol::Encode(c), &back));
    EXPECT_EQ(protocol::Describe(back), "was killed by SIGSEGV in the module (its live process, playing to frame 200)");
    // An empty signal makes Describe use the exit status. `back` still holds SIGSEGV from the
    // first report, so IsCrash has to overwrite that with the empty value, or the old ending would
    // be told again.
    c.signal.clear();
    c.status = 3;
    c.role = "scout";
    c.what = "playing ahead";
    ASSERT_TRUE(protocol::IsCrash(protocol::Encode(c), &back));
    EXPECT_EQ(protocol::Describe(back), "ended with status 3 in the module (its scout process, playing ahead)");
    EXPECT_FALSE(protocol::IsCrash(json{{"op", "hello"}}, &back));
}

TEST(StudioProtocol, TheCurvesAndTheTimelineReadBackAsWritten) {
    protocol::CurvesAnswer c;
    // Columns, and the timeline's marks further down, are held as JSON and compared whole, so
    // names, formats and nested values must all come back unchanged.
    c.columns = json::array({{{"name", "old_alpha"}, {"format", "%d"}}});
    c.frames = 43200;
    c.through = 900;
    c.generation = 2;
    protocol::CurvesAnswer back;
    std::string error;
    ASSERT_TRUE(protocol::Decode(protocol::Encode(c), &back, &error)) << error;
    EXPECT_EQ(back.columns, c.columns);
    EXPECT_EQ(back.frames, 43200);
    EXPECT_EQ(back.through, 900);
    EXPECT_EQ(back.generation, 2);
    // A word where a frame number belongs fails the whole read, and the error names the field.
    // `back` should not be used after such a failure.
    EXPECT_FALSE(protocol::Decode(json{{"through", "all"}}, &back, &error));
    EXPECT_EQ(error, "through: a whole number");
    protocol::TimelineAnswer t;
    t.marks = json::array({{{"frame", 8100}, {"kind", "region"}, {"label", "region Los Santos"}, {"page", false}}});
    protocol::TimelineAnswer marks;
    ASSERT_TRUE(protocol::Decode(protocol::Encode(t), &marks, &error)) << error;
    EXPECT_EQ(marks.marks, t.marks);
    protocol::StatusAnswer st;
    st.curves = 450;
    protocol::StatusAnswer status;
    ASSERT_TRUE(protocol::Decode(protocol::Encode(st), &status, &error)) << error;
    EXPECT_EQ(status.curves, 450);
}

TEST(StudioProtocol, AHelloWithoutTheRunsLengthDoesNotRead) {
    protocol::Hello h;
    std::string error;
    // The frame rate alone is not enough: without "frames" the message is refused.
    EXPECT_FALSE(protocol::Decode(json{{"op", "hello"}, {"fps", 30}}, &h, &error));
    // Here "frames" is present but the op is another one, so Decode checks the op as well as the
    // fields.
    EXPECT_FALSE(protocol::Decode(json{{"op", "crash"}, {"frames", 10}}, &h, &error));
    ASSERT_TRUE(protocol::Decode(json{{"op", "hello"}, {"frames", 43200}, {"fps", 30}}, &h, &error)) << error;
    EXPECT_EQ(h.frames, 43200);
    // The read just before passed without any settings, so they may be left out, but when given
    // they must be a list.
    EXPECT_FALSE(protocol::Decode(json{{"op", "hello"}, {"frames", 43200}, {"settings", "x"}}, &h, &error));
    EXPECT_EQ(error, "settings: a list");
}

}  // namespace
