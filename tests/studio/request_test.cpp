// The studio's request checks on their own: what each target, header and body is taken as, and
// the one line a bad one is refused with.
#include <gtest/gtest.h>

#include "request.h"

namespace {

using studio::Params;

// Table-driven checks of the studio's request parsers, called directly with plain strings. Good
// rows compare the parsed result exactly; bad rows want a false return and, where the table
// carries one, a piece of the error text. SplitTarget turns a target into a path and a Params
// list, and the picture and texture query parsers take that same list type, while changes and
// settings arrive as JSON bodies. The tests share no state, so their order does not matter.
TEST(StudioRequest, TargetsSplitIntoADecodedPathAndParameters) {
    // Params are compared whole, so the decoded values and their order both count.
    // "/a%20b?x=1+2&&y=" gives the path "/a b", then x as "1 2" because a plus is a space; the
    // empty piece between the two ampersands is skipped, and y is kept with an empty value. A name
    // with no equals sign, such as flag, also gets an empty value.
    const struct {
        const char* target;
        const char* path;
        Params params;
    } good[] = {
        {"/", "/", {}},
        {"/picture?at=05%3A50&width=640", "/picture", {{"at", "05:50"}, {"width", "640"}}},
        {"/a%20b?x=1+2&&y=", "/a b", {{"x", "1 2"}, {"y", ""}}},
        {"/p?flag", "/p", {{"flag", ""}}},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.target);
        std::string path, error;
        Params params;
        // ASSERT rather than EXPECT: after a failed split there is no path or parameter list worth
        // comparing, so the test ends there.
        ASSERT_TRUE(studio::SplitTarget(c.target, &path, &params, &error)) << error;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(params, c.params);
    }
    // The target is a std::string here because two rows are built at run time. %00 is well-formed
    // hex and still counts as a bad escape, in the path as in a value.
    const struct {
        std::string target;
        const char* error;
    } bad[] = {
        {"", "too long"},
        {"picture", "not a path"},
        {"/p?a=%4", "bad escape"},
        {"/p?a=%g0", "bad escape"},
        {"/p%00", "bad escape"},
        {"/p?a=%00", "bad escape"},
        {"/p?=1", "no name"},
        {"/p?a=1&a=2", "a: given twice"},
        {"/" + std::string(5000, 'x'), "too long"},
        {"/p?" +
             [] {
                 // Forty different names, k0 to k39, so the duplicate check cannot be what refuses
                 // the target. The whole target is only 233 characters, far shorter than the 5001
                 // of the row above, so the count of parameters has to be the reason.
                 std::string q;
                 for (int i = 0; i < 40; i++) q += "k" + std::to_string(i) + "=1&";
                 return q;
             }(),
         "too many"},
    };
    for (const auto& c : bad) {
        // Cut to 40 characters, or the 5001-character target would fill the failure message.
        SCOPED_TRACE(c.target.substr(0, 40));
        std::string path, error;
        Params params;
        EXPECT_FALSE(studio::SplitTarget(c.target, &path, &params, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(StudioRequest, OnlyTheStudiosOwnHostAndOriginAreTaken) {
    const struct {
        const char* host;
        const char* listen;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", true},
        {"localhost:8080", "127.0.0.1", true},
        {"127.0.0.1:8081", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1", false},
        {"localhost", "127.0.0.1", false},
        {"evil.example:8080", "127.0.0.1", false},
        {"", "127.0.0.1", false},
        {"127.0.0.1:8080 ", "127.0.0.1", false},
        {"LOCALHOST:8080", "127.0.0.1", false},
        {"192.168.1.5:8080", "192.168.1.5", true},
        {"127.0.0.1:8080", "192.168.1.5", false},
        {"[::1]:8080", "::1", true},
        {"::1:8080", "::1", false},
        {"localhost:8080", "0.0.0.0", true},
        // Listening on every address: each of them as digits, never a name.
        {"192.168.1.5:8080", "0.0.0.0", true},
        {"0.0.0.0:8080", "0.0.0.0", true},
        {"192.168.1.5:8081", "0.0.0.0", false},
        {"evil.example:8080", "0.0.0.0", false},
        {"192.168.1:8080", "0.0.0.0", false},
        {"192.168.1.256:8080", "0.0.0.0", false},
        {"1.2.3.4.5:8080", "0.0.0.0", false},
        {"[fe80::1]:8080", "::", true},
        {"[evil]:8080", "::", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(studio::HostAllowed(c.host, c.listen, 8080), c.allowed) << c.host << " on " << c.listen;
    }
    // An empty origin is taken, but the word "null", which browsers send for an opaque origin, is
    // not.
    EXPECT_TRUE(studio::OriginAllowed("", "127.0.0.1", 8080));
    EXPECT_TRUE(studio::OriginAllowed("http://127.0.0.1:8080", "127.0.0.1", 8080));
    EXPECT_TRUE(studio::OriginAllowed("http://localhost:8080", "127.0.0.1", 8080));
    EXPECT_FALSE(studio::OriginAllowed("null", "127.0.0.1", 8080));
    // The scheme is part of the match: the right host and port under https are still refused.
    EXPECT_FALSE(studio::OriginAllowed("https://127.0.0.1:8080", "127.0.0.1", 8080));
    EXPECT_FALSE(studio::OriginAllowed("http://evil.example", "127.0.0.1", 8080));
}

TEST(StudioRequest, PictureQueriesTakeTheirRangesWhole) {
    studio::PictureQuery q;
    std::string error;
    ASSERT_TRUE(studio::ParsePictureQuery({}, 100, &q, &error));
    // The batch preview's own: frame 0, 640x360, the preview's view, PNG with its caption.
    EXPECT_EQ(q.when.frame, 0);
    // -1 means that no time was asked for; 0 could not say so, being midnight.
    EXPECT_EQ(q.when.atMinute, -1);
    EXPECT_EQ(q.width, 640);
    EXPECT_EQ(q.height, 360);
    EXPECT_EQ(q.yaw, 0.0f);
    EXPECT_EQ(q.pitch, 20.0f);
    EXPECT_EQ(q.fov, 70.0f);
    EXPECT_TRUE(q.lossless);
    EXPECT_TRUE(q.caption);
    // Several values sit on the edge of what is taken: 23:59, width 1920, height 16. The bad rows
    // below step just past such edges, with 24:00, 1921 and 15.
    ASSERT_TRUE(studio::ParsePictureQuery({{"at", "23:59"},
                                           {"width", "1920"},
                                           {"height", "16"},
                                           {"yaw", "-12.5"},
                                           {"pitch", "89"},
                                           {"fov", "10"},
                                           {"format", "jpeg"},
                                           {"caption", "0"},
                                           {"before", "1"}},
                                          100, &q, &error))
        << error;
    EXPECT_TRUE(q.before);
    // Minutes since midnight: 23 * 60 + 59 = 1439, the last minute of the day.
    EXPECT_EQ(q.when.atMinute, 23 * 60 + 59);
    EXPECT_EQ(q.width, 1920);
    // -12.5 has an exact binary form, so plain equality holds for the float.
    EXPECT_EQ(q.yaw, -12.5f);
    EXPECT_FALSE(q.lossless);
    EXPECT_FALSE(q.caption);
    // With a run of 100 frames the last is 99, so 100 is the first one refused. Numbers must be
    // plain decimals: "+1", "0x10", "inf" and "1e2" are refused, though C's number parsing would
    // take them. A frame and a time exclude each other, even when both are valid alone.
    const struct {
        Params params;
        const char* error;
    } bad[] = {
        {{{"frame", "100"}}, "frame: a frame of the run, 0 to 99"},
        {{{"frame", "1.0"}}, "frame:"},
        {{{"frame", "+1"}}, "frame:"},
        {{{"frame", "0x10"}}, "frame:"},
        {{{"at", "24:00"}}, "at:"},
        {{{"at", "12:60"}}, "at:"},
        {{{"at", "1:00"}}, "at:"},
        {{{"frame", "1"}, {"at", "00:00"}}, "at: frame and at together"},
        {{{"width", "15"}}, "width:"},
        {{{"width", "1921"}}, "width:"},
        {{{"height", "1081"}}, "height:"},
        {{{"yaw", "inf"}}, "yaw:"},
        {{{"yaw", "1e2"}}, "yaw:"},
        {{{"yaw", "360.5"}}, "yaw:"},
        {{{"yaw", "."}}, "yaw:"},
        {{{"pitch", "-90"}}, "pitch:"},
        {{{"fov", "121"}}, "fov:"},
        {{{"format", "PNG"}}, "format:"},
        {{{"quality", "101"}}, "quality:"},
        {{{"caption", "true"}}, "caption:"},
        {{{"before", "yes"}}, "before: 0 or 1"},
        {{{"size", "1"}}, "unknown parameter size"},
    };
    for (const auto& c : bad) {
        std::string e;
        EXPECT_FALSE(studio::ParsePictureQuery(c.params, 100, &q, &e)) << c.params[0].first;
        // Position 0, not merely somewhere in the text: the message must open with the name of the
        // parameter at fault.
        EXPECT_EQ(e.find(c.error), 0u) << e;
    }
}

TEST(StudioRequest, TextureNamesAreManifestNamesOnly) {
    // A dot is fine inside a name but not at its start, which rules out both hidden files and
    // "../x". The last two rows fix the length limit: 26 letters and 5 digits make 31 characters
    // and pass, one more digit makes 32 and fails.
    const struct {
        const char* name;
        bool ok;
    } cases[] = {{"sky_clear", true},
                 {"a.b-c_9", true},
                 {"", false},
                 {".hidden", false},
                 {"../x", false},
                 {"a/b", false},
                 {"a b", false},
                 {"abcdefghijklmnopqrstuvwxyz01234", true},
                 {"abcdefghijklmnopqrstuvwxyz012345", false}};
    for (const auto& c : cases) {
        std::string name, error;
        EXPECT_EQ(studio::ParseTextureQuery({{"name", c.name}}, &name, &error), c.ok) << c.name;
    }
    std::string name, error;
    // v is optional beside the name but must be a number when given; a parameter of another name
    // is refused, not ignored.
    EXPECT_TRUE(studio::ParseTextureQuery({{"name", "t"}, {"v", "12"}}, &name, &error));
    EXPECT_FALSE(studio::ParseTextureQuery({{"name", "t"}, {"v", "x"}}, &name, &error));
    EXPECT_FALSE(studio::ParseTextureQuery({{"name", "t"}, {"path", "/etc"}}, &name, &error));
}

TEST(StudioRequest, ChangesBecomeScenarioLines) {
    // The line is "f" and the frame, the event, then its values in a fixed order, so weather with
    // old 4, new 8 and interp 0.5 ends in "4 8 0.5". Numbers keep their short form: 2 is not
    // written as 2.0, nor 0.1 with float noise. A region may be a name or a number.
    const struct {
        const char* body;
        const char* line;
    } good[] = {
        {R"({"frame": 10500, "event": "wind", "value": 2})", "f10500 wind 2"},
        {R"({"frame": 0, "event": "wind", "value": -0.25})", "f0 wind -0.25"},
        {R"({"frame": 1, "event": "underwater", "value": 0.1})", "f1 underwater 0.1"},
        {R"({"frame": 2, "event": "weather", "old": 4, "new": 8, "interp": 0.5})", "f2 weather 4 8 0.5"},
        {R"({"frame": 3, "event": "region", "value": "sf"})", "f3 region sf"},
        {R"({"frame": 3, "event": "region", "value": 7})", "f3 region 7"},
        {R"({"frame": 4, "event": "month", "value": 12})", "f4 month 12"},
    };
    for (const auto& c : good) {
        studio::Change change;
        std::string error;
        // 20000 is the length of the run, so frames go up to 19999 and the bad table's frame 20000
        // is one too far.
        ASSERT_TRUE(studio::ParseChange(c.body, 20000, &change, &error)) << c.body << ": " << error;
        EXPECT_EQ(change.line, c.line);
    }
    // Ranges belong to the event: wind may be negative, underwater may not, and a month must be
    // whole and at least 1. The quoted "1" shows that a string does not stand in for a number.
    const struct {
        const char* body;
        const char* error;
    } bad[] = {
        {"", "the body is not a JSON object"},
        {"[1]", "the body is not a JSON object"},
        {R"({"event": "wind", "value": 1})", "frame:"},
        {R"({"frame": 20000, "event": "wind", "value": 1})", "frame:"},
        {R"({"frame": 1.5, "event": "wind", "value": 1})", "frame:"},
        {R"({"frame": 1, "event": "skip", "value": 1})", "event:"},
        {R"({"frame": 1, "event": "wind", "value": "1"})", "value:"},
        {R"({"frame": 1, "event": "wind", "value": 1001})", "value:"},
        {R"({"frame": 1, "event": "underwater", "value": -0.1})", "value:"},
        {R"({"frame": 1, "event": "month", "value": 0})", "value:"},
        {R"({"frame": 1, "event": "month", "value": 2.5})", "value:"},
        {R"({"frame": 1, "event": "weather", "old": 1, "new": 65536, "interp": 0})", "new:"},
        {R"({"frame": 1, "event": "region", "value": "moon"})", "value:"},
        {R"({"frame": 1, "event": "wind", "value": 1, "x": 0})", "unknown field x"},
    };
    for (const auto& c : bad) {
        studio::Change change;
        std::string error;
        EXPECT_FALSE(studio::ParseChange(c.body, 20000, &change, &error)) << c.body;
        EXPECT_EQ(error.find(c.error), 0u) << c.body << ": " << error;
    }
}

TEST(StudioRequest, SettingChangesAreOneLineValues) {
    studio::SettingChange s;
    std::string error;
    ASSERT_TRUE(
        studio::ParseSettingChange(R"({"section": "Skybox", "key": "SkyboxFogType", "value": "1"})", &s, &error));
    EXPECT_EQ(s.section, "Skybox");
    EXPECT_EQ(s.key, "SkyboxFogType");
    EXPECT_EQ(s.value, "1");
    EXPECT_FALSE(s.anyway);
    // An empty value is a valid setting, unlike the empty section refused below.
    EXPECT_TRUE(studio::ParseSettingChange(R"({"section": "Skybox", "key": "K", "value": ""})", &s, &error));
    ASSERT_TRUE(studio::ParseSettingChange(R"({"section": "Skybox", "key": "K", "value": "true", "anyway": true})", &s,
                                           &error));
    EXPECT_TRUE(s.anyway);
    // These are raw strings, so \n and \r reach the parser as JSON escapes and become real line
    // breaks once decoded. Kept, the first value would put "[Other]" on a line of its own. The
    // other rows have a wrong type, an empty section or an unknown field.
    for (const char* body :
         {R"({"section": "Skybox", "key": "K", "value": "1\n[Other]"})",
          R"({"section": "Skybox", "key": "K", "value": 1})", R"({"section": "", "key": "K", "value": "1"})",
          R"({"section": "S", "key": "K\r", "value": "1"})", R"({"section": "S", "key": "K", "value": "1", "more": 1})",
          R"({"section": "S", "key": "K", "value": "1", "anyway": 1})"}) {
        EXPECT_FALSE(studio::ParseSettingChange(body, &s, &error)) << body;
    }
    // 65 characters in an otherwise valid body, so the length of the value is what gets it
    // refused.
    std::string longValue = R"({"section": "S", "key": "K", "value": ")" + std::string(65, '1') + "\"}";
    EXPECT_FALSE(studio::ParseSettingChange(longValue, &s, &error));
}

}  // namespace
