// The formatted printing the module exports for other mods (stbsp_*), called in the loaded
// module: field padding, digits of floats and numbers with separators, and a buffer that cuts.
// The padding and the digits are where the module's own memory helpers run.
#include <stdarg.h>

#include <string>

#include "harness.h"

namespace {

using SnprintfFn = int(char*, int, const char*, ...);
using VsnprintfFn = int(char*, int, const char*, va_list);

class SprintfTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Open());
        snprintf_ = h.Function<SnprintfFn>("stbsp_snprintf");
        vsnprintf_ = h.Function<VsnprintfFn>("stbsp_vsnprintf");
        ASSERT_NE(snprintf_, nullptr);
        ASSERT_NE(vsnprintf_, nullptr);
    }
    // Through the va_list entry.
    int VFormat(char* buffer, int size, const char* format, ...) {
        va_list args;
        va_start(args, format);
        int length = vsnprintf_(buffer, size, format, args);
        va_end(args);
        return length;
    }

    ModuleHarness h;
    SnprintfFn* snprintf_ = nullptr;
    VsnprintfFn* vsnprintf_ = nullptr;
    char out[128] = {};
};

TEST_F(SprintfTest, PadsFieldsAndWritesDigits) {
    snprintf_(out, sizeof out, "[%8d][%-6d][%05d]", 42, 7, -3);
    EXPECT_STREQ(out, "[      42][7     ][-0003]");
    snprintf_(out, sizeof out, "[%40s]", "sky");
    EXPECT_STREQ(out, ("[" + std::string(37, ' ') + "sky]").c_str());
    snprintf_(out, sizeof out, "[%08.3f][%.2e][%g]", 3.14159, 12345.678, 0.5);
    EXPECT_STREQ(out, "[0003.142][1.23e+04][0.5]");
    snprintf_(out, sizeof out, "[%'d][%x][%#o][%c]", 1234567, 255, 8, 'Z');
    EXPECT_STREQ(out, "[1,234,567][ff][010][Z]");
    VFormat(out, sizeof out, "[%6.1f][%s]", -2.34, "va_list");
    EXPECT_STREQ(out, "[  -2.3][va_list]");
}

TEST_F(SprintfTest, ACutBufferEndsInNulAndTheLengthIsTheWholeText) {
    EXPECT_EQ(snprintf_(out, 6, "%10d", 5), 10);
    EXPECT_STREQ(out, "     ");
    EXPECT_EQ(VFormat(out, 4, "%s", "weather"), 7);
    EXPECT_STREQ(out, "wea");
}

}  // namespace
