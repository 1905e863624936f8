// The identity record and the dependency list, as the loader reads them: the record's bytes at
// their offsets, the version numbers, and the same static data on every call.
#include <stdint.h>
#include <string.h>

#include <string>

#include "harness.h"
#include "sdk_calls.h"

namespace {

// The record as the loader sees it: 176 bytes, fields at fixed offsets.
struct RecordView {
    const unsigned char* bytes;
    std::string Field(size_t offset, size_t size) const {
        return std::string(reinterpret_cast<const char*>(bytes) + offset, size);
    }
    std::string Text(size_t offset, size_t size) const {
        std::string f = Field(offset, size);
        return f.substr(0, f.find('\0'));
    }
    uint16_t Number(size_t offset) const {
        uint16_t v;
        memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
    std::string Id() const { return Text(0, 48); }
    std::string Name() const { return Text(48, 48); }
    std::string Version() const { return Text(96, 24); }
    std::string Author() const { return Text(120, 48); }
    uint16_t Major() const { return Number(168); }
    uint16_t Minor() const { return Number(170); }
    uint16_t Revision() const { return Number(172); }
    uint16_t Build() const { return Number(174); }
};

// Every byte of a text field after its text is NUL, as strncpy leaves a shorter text.
void ExpectNulFilled(const RecordView& r, size_t offset, size_t size, const char* what) {
    std::string f = r.Field(offset, size);
    size_t end = f.find('\0');
    ASSERT_NE(end, std::string::npos) << what << " has no terminator";
    EXPECT_EQ(f.find_first_not_of('\0', end), std::string::npos) << what;
}

class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Open()); }
    // Runs the module's constructor on a buffer filled with `fill`.
    RecordView Make(const char* id, const char* name, const char* version, const char* author, unsigned char fill = 0) {
        memset(buffer, fill, sizeof buffer);
        sdk::ConstructModInfo(buffer, id, name, version, author);
        return RecordView{buffer};
    }
    ModuleHarness h;
    alignas(8) unsigned char buffer[176];
};

struct VersionCase {
    const char* text;
    uint16_t parts[4];  // major, minor, revision, build
};

// In zeroed storage, as the module's own record lies.
const VersionCase versionCases[] = {
    {"0.3", {0, 3, 0, 0}},
    {"1.2.3.4", {1, 2, 3, 4}},
    {"1.2.3", {1, 2, 3, 0}},
    {"1.2.x", {1, 2, 0, 0}},
    {"7", {7, 0, 0, 0}},
    {"abc", {0, 0, 0, 0}},
    {"", {0, 0, 0, 0}},
    {"65535.65535.65535.65535", {65535, 65535, 65535, 65535}},
    {"70000", {70000 & 0xFFFF, 0, 0, 0}},  // atoi's value cut to its low 16 bits
    {"2.", {2, 0, 0, 0}},
    {"3.4.5.6.7", {3, 4, 5, 6}},
};

TEST_F(IdentityTest, VersionTextsGiveTheirNumbers) {
    for (const VersionCase& c : versionCases) {
        SCOPED_TRACE(c.text);
        RecordView r = Make("id", "name", c.text, "author");
        EXPECT_EQ(r.Version(), c.text);
        EXPECT_EQ(r.Major(), c.parts[0]);
        EXPECT_EQ(r.Minor(), c.parts[1]);
        EXPECT_EQ(r.Revision(), c.parts[2]);
        EXPECT_EQ(r.Build(), c.parts[3]);
    }
}

TEST_F(IdentityTest, WithoutTwoNumbersMinorIsLeftAsTheStorageHeldIt) {
    // Storage filled with 0xA5: the fallback writes major, revision and build, never minor.
    const struct {
        const char* text;
        uint16_t major;
    } cases[] = {{"7", 7}, {"abc", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RecordView r = Make("id", "name", c.text, "author", 0xA5);
        EXPECT_EQ(r.Major(), c.major);
        EXPECT_EQ(r.Minor(), 0xA5A5);
        EXPECT_EQ(r.Revision(), 0);
        EXPECT_EQ(r.Build(), 0);
    }
    RecordView r = Make("id", "name", "1.2", "author", 0xA5);
    EXPECT_EQ(r.Minor(), 2);
    EXPECT_EQ(r.Revision(), 0);
    EXPECT_EQ(r.Build(), 0);
}

// Whatever the storage held, three numbers set the build to 0 (two numbers: the test above).
TEST_F(IdentityTest, ThreeNumbersSetTheBuildToZeroWhateverTheStorage) {
    RecordView three = Make("id", "name", "1.2.3", "author", 0xA5);
    EXPECT_EQ(three.Major(), 1);
    EXPECT_EQ(three.Minor(), 2);
    EXPECT_EQ(three.Revision(), 3);
    EXPECT_EQ(three.Build(), 0);
}

TEST_F(IdentityTest, OnlyTheIdIsLowerCasedAndOnlyItsAsciiCapitals) {
    // 64 '@' and 91 '[' lie beside the capitals; 0xC3 0x89 is a capital E acute in UTF-8.
    RecordView r = Make("Net.Example.MOD@[Z\xC3\x89", "Name ABC", "1.0-RC", "Author XY", 0xA5);
    EXPECT_EQ(r.Id(), "net.example.mod@[z\xC3\x89");
    EXPECT_EQ(r.Name(), "Name ABC");
    EXPECT_EQ(r.Version(), "1.0-RC");
    EXPECT_EQ(r.Author(), "Author XY");
    ExpectNulFilled(r, 0, 48, "id");
    ExpectNulFilled(r, 48, 48, "name");
    ExpectNulFilled(r, 96, 24, "version");
    ExpectNulFilled(r, 120, 48, "author");
}

TEST_F(IdentityTest, LongTextsAreCutToTheirFields) {
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += static_cast<char>('A' + i % 26);
    // 23 characters survive the cut, so the last number is 44444, not the longer one.
    std::string version30 = "11111.22222.33333.444445555555";
    ASSERT_EQ(version30.size(), 30u);
    RecordView r = Make(sixty.c_str(), sixty.c_str(), version30.c_str(), sixty.c_str(), 0xA5);

    std::string lower = sixty;
    for (char& c : lower) c = static_cast<char>(c | 0x20);
    EXPECT_EQ(r.Field(0, 48), lower.substr(0, 47) + '\0');
    EXPECT_EQ(r.Field(48, 48), sixty.substr(0, 47) + '\0');
    EXPECT_EQ(r.Field(96, 24), version30.substr(0, 23) + '\0');
    EXPECT_EQ(r.Field(120, 48), sixty.substr(0, 47) + '\0');
    EXPECT_EQ(r.Major(), 11111);
    EXPECT_EQ(r.Minor(), 22222);
    EXPECT_EQ(r.Revision(), 33333);
    EXPECT_EQ(r.Build(), 44444);
}

// ---- The module's own record and list ----

TEST_F(IdentityTest, TheLoaderReadsTheCompleteRecordAtItsOffsets) {
    // Read by the loader right after opening, before any entry was called.
    auto infoCalls = h.Calls("__GetModInfo");
    ASSERT_EQ(infoCalls.size(), 1u);
    EXPECT_EQ(h.CallCount("OnModPreLoad"), 0);
    const void* record = qrv_module_info();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record), infoCalls[0]->result);
    EXPECT_EQ(record, h.Global<void*>("modinfo"));

    RecordView r{static_cast<const unsigned char*>(record)};
    EXPECT_EQ(r.Id(), "net.haldenruvo.tovek.celestrova");
    EXPECT_EQ(r.Name(), "GTA Celestrova");
    EXPECT_EQ(r.Version(), "0.3");
    EXPECT_EQ(r.Author(), "Halden Ruvo & Tovek");
    EXPECT_EQ(r.Major(), 0);
    EXPECT_EQ(r.Minor(), 3);
    EXPECT_EQ(r.Revision(), 0);
    EXPECT_EQ(r.Build(), 0);
    ExpectNulFilled(r, 0, 48, "id");
    ExpectNulFilled(r, 48, 48, "name");
    ExpectNulFilled(r, 96, 24, "version");
    ExpectNulFilled(r, 120, 48, "author");
}

TEST_F(IdentityTest, EveryCallReturnsTheSameStaticData) {
    auto getInfo = h.Function<const void*()>("__GetModInfo");
    auto getDeps = h.Function<const void*()>("__GetDepsList");
    ASSERT_NE(getInfo, nullptr);
    ASSERT_NE(getDeps, nullptr);
    EXPECT_EQ(getInfo(), qrv_module_info());
    EXPECT_EQ(getInfo(), getInfo());
    EXPECT_EQ(getDeps(), qrv_module_dependencies());
    EXPECT_EQ(getDeps(), getDeps());
    EXPECT_EQ(getDeps(), static_cast<const void*>(&h.Global<ModDependency>("dependencyList")));
}

TEST_F(IdentityTest, TheDependencyListIsTheLoaderThenAnEndRowOfEmptyStrings) {
    const ModDependency* rows = static_cast<const ModDependency*>(qrv_module_dependencies());
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(rows[0].id, nullptr);
    ASSERT_NE(rows[0].version, nullptr);
    EXPECT_STREQ(rows[0].id, "net.tovek.qrv");
    EXPECT_STREQ(rows[0].version, "1.0.2.1");
    ASSERT_NE(rows[1].id, nullptr);
    ASSERT_NE(rows[1].version, nullptr);
    EXPECT_STREQ(rows[1].id, "");
    EXPECT_STREQ(rows[1].version, "");
}

}  // namespace
