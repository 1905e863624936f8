// Settings loading and the game tweaks, through the stand-in loader: what OnModLoad reads and in
// which order, what the settings file holds afterwards, what the tunables hold, and which of the
// game's own cloud and star drawing still runs.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bits.h"
#include "harness.h"
#include "sdk_calls.h"
#include "tunables.h"

namespace {

// Each test prepares a settings file, or leaves it absent, then loads the module and judges the
// result by the recorded calls, the module's globals and the file left behind. The file and any
// fault have to be in place before LoadAll, because the settings are read during loading and not
// again. SettingsTest holds the harness and the shared checks; BoolTextTest and TweakTest build on
// it to run one body over a table of cases. The tweak tests also run a game frame to see which
// drawing is left. Expected reads and writes are built from tweakKeys followed by kTunables, so
// the order of both tables is part of what is checked.
const char* const tweakKeys[4] = {"NoLowClouds", "NoHorizonClouds", "NoVolumetricClouds", "NoVanillaStars"};
// The symbol names do not line up with the keys: NoLowClouds patches this function, while
// NoVolumetricClouds patches kBottom.
const char kVolumetric[] = "_ZN7CClouds22VolumetricCloudsRenderEv";
const char kBottom[] = "_ZN7CClouds22RenderBottomFromHeightEv";

// Reads in binary mode, so the comparison covers the line endings too. A fixture that cannot be
// opened gives an empty string, which then shows up as a mismatch in the test.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(CELESTROVA_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsTest : public ::testing::Test {
protected:
    // Checks the globals themselves, so it serves both when the defaults were written to a file
    // and when no settings were read at all.
    void ExpectBuiltInDefaults() {
        for (const Tunable& t : kTunables) {
            SCOPED_TRACE(t.global);
            if (t.kind == TunableKind::kBool) {
                // Read as a raw byte instead of a bool, so that a stored value other than 0 or 1
                // would be noticed.
                EXPECT_EQ(h.Global<uint8_t>(t.global), 1);  // one byte, 1 for on
            } else if (t.kind == TunableKind::kInt) {
                // One number serves all int tunables; adding one with another default means
                // changing this check.
                EXPECT_EQ(h.Global<int32_t>(t.global), 2);
            } else {
                EXPECT_EQ(Bits(h.Global<float>(t.global)), Bits(t.builtIn));
            }
        }
        // Checked apart from the table because no key sets it: EveryKeySetIsUsedExactlyAsRead
        // writes 5 under two spellings of the name and still expects 1.
        EXPECT_EQ(Bits(h.Global<float>("gameDefaultFogDensity")), Bits(1.0f));
    }
    // The two ways a tweak changes the game: a return written at a function, or a branch written
    // over part of one.
    static void ExpectNoPatch() {
        EXPECT_EQ(ModuleHarness::CallCount("WriteReturn"), 0);
        EXPECT_EQ(ModuleHarness::CallCount("WriteBranch"), 0);
    }
    // The keys read, as "section/key", in order.
    static std::vector<std::string> Reads() {
        std::vector<std::string> reads;
        for (const QrvCall* c : ModuleHarness::Calls("ReadValue"))
            reads.push_back(std::string(c->str[0]) + "/" + c->str[1]);
        return reads;
    }
    // The expected read order: the four tweaks, then the fifteen Skybox keys, 19 in all.
    static std::vector<std::string> AllKeys() {
        std::vector<std::string> keys;
        for (const char* k : tweakKeys) keys.push_back(std::string("Game tweaks/") + k);
        for (const Tunable& t : kTunables) keys.push_back(std::string("Skybox/") + t.key);
        return keys;
    }

    ModuleHarness h;
};

TEST_F(SettingsTest, FirstStartWritesEveryDefaultInTableOrder) {
    ASSERT_TRUE(h.LoadAll());

    // No file was written before loading, so all keys are missing. Comparing whole lists also
    // catches a key that is read twice.
    EXPECT_EQ(Reads(), AllKeys());
    std::vector<std::string> expected;
    for (const char* k : tweakKeys) expected.push_back(std::string("Game tweaks/") + k + "=0");
    for (const Tunable& t : kTunables) expected.push_back(std::string("Skybox/") + t.key + "=" + t.defaultText);
    EXPECT_EQ(sdk::Writes(), expected);

    // Each missing key is saved before the next one is read.
    auto calls = h.Calls();
    int saves = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (strcmp(calls[i]->op, "WriteValue") != 0) continue;
        // Keeps calls[i + 1] within the list if a write were the last call recorded.
        ASSERT_LT(i + 1, calls.size());
        EXPECT_STREQ(calls[i + 1]->op, "SaveStore") << calls[i]->str[1];
        EXPECT_STREQ(calls[i + 1]->str[0], "Celestrova.SA");
        ++saves;
    }
    EXPECT_EQ(saves, 19);
    // With 19 writes each followed by a save, a total of 19 leaves no room for a further save,
    // such as one at the end of loading.
    EXPECT_EQ(h.CallCount("SaveStore"), 19);

    ExpectNoPatch();
    ExpectBuiltInDefaults();
    // Compares the whole file, so a changed key, default, order or spacing needs the fixture
    // changed with it.
    EXPECT_EQ(h.ReadSettings(), Fixture("Celestrova.SA"));
}

TEST_F(SettingsTest, EveryKeySetIsUsedExactlyAsRead) {
    // Negative, large and exponent values are here to show that nothing is clamped or rounded to a
    // range. The last two keys are no settings of the module and must be ignored.
    const std::string file =
        "[Game tweaks]\nNoLowClouds = 0\nNoHorizonClouds = 0\nNoVolumetricClouds = 0\nNoVanillaStars = 0\n\n"
        "[Skybox]\nSkyboxDrawAfter = 0\nSkyboxFogType = 7\nSkyboxFogDistance = 0.25\nCloudsRotationSpeed = -1.5\n"
        "StarsRotationSpeed = 3\nSkyboxSizeXY = -2.5\nSkyboxSizeZ = 1e3\nCloudsMultBrightness = 0.1\n"
        "CloudsNightDarkLimit = 4.75\nCloudsMinBrightness = -0.05\nCloudsMultSunrise = 100\nCloudsCityOrange = 0\n"
        "StarsCityAlphaRemove = 123456.789\nWindAffectsRotationSpeed = 0\nWindRotationScale = 0.5\n"
        "GameDefaultFogDensity = 5\ngameDefaultFogDensity = 5\n";
    // In the order of kTunables, with the bool and int settings given as floats too. The text
    // 123456.789 has no exact float; the parsed value and this literal must both round to
    // 123456.7890625.
    const float expected[15] = {0, 7, 0.25f, -1.5f, 3, -2.5f, 1e3f, 0.1f, 4.75f, -0.05f, 100, 0, 123456.789f, 0, 0.5f};
    h.WriteSettings(file);
    ASSERT_TRUE(h.LoadAll());

    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(kTunables[i].global);
        EXPECT_EQ(Bits(TunableValue(h, kTunables[i])), Bits(expected[i]));
    }
    EXPECT_EQ(Bits(h.Global<float>("gameDefaultFogDensity")), Bits(1.0f));
    EXPECT_EQ(Reads(), AllKeys());
    // A key that is present is never written back, so the file keeps its own number formats, such
    // as 1e3, and the two unknown keys.
    EXPECT_EQ(h.CallCount("WriteValue"), 0);
    EXPECT_EQ(h.CallCount("SaveStore"), 0);
    ExpectNoPatch();
    EXPECT_EQ(h.ReadSettings(), file);
}

TEST_F(SettingsTest, AnEmptyValueCountsAsMissing) {
    // One key of each kind: int, float and bool.
    h.WriteSettings("[Skybox]\nSkyboxFogType =\nSkyboxSizeXY =\nSkyboxDrawAfter =\n");
    ASSERT_TRUE(h.LoadAll());
    EXPECT_EQ(h.Global<int32_t>("skyboxFogType"), 2);
    EXPECT_EQ(Bits(h.Global<float>("skyboxSizeXY")), Bits(0.4f));
    EXPECT_TRUE(h.Global<bool>("skyboxDrawAfter"));
    std::vector<std::string> writes = sdk::Writes();
    // The absent keys are written as well, so these three are looked up in the list instead of
    // compared with all of it.
    for (const char* w : {"Skybox/SkyboxFogType=2", "Skybox/SkyboxSizeXY=0.400000", "Skybox/SkyboxDrawAfter=1"})
        EXPECT_NE(std::find(writes.begin(), writes.end(), w), writes.end()) << w;
    std::string text = h.ReadSettings();
    // rfind with position 0 matches at the very start or not at all. The defaults must therefore
    // fill the existing lines in their old order, not be appended as second copies.
    EXPECT_EQ(text.rfind("[Skybox]\nSkyboxFogType = 2\nSkyboxSizeXY = 0.400000\nSkyboxDrawAfter = 1\n", 0), 0u) << text;
}

TEST_F(SettingsTest, AValueThatIsNoNumberReadsAsZeroAndNothingIsWritten) {
    // Every key present, so that any write would be the module's.
    std::string file =
        "[Game tweaks]\nNoLowClouds = abc\nNoHorizonClouds = 0\nNoVolumetricClouds = 0\nNoVanillaStars = 0\n[Skybox]\n";
    for (const Tunable& t : kTunables) {
        // One int, one float and one bool get the unreadable text, and the other tunables their
        // defaults.
        bool abc = strcmp(t.key, "SkyboxFogType") == 0 || strcmp(t.key, "SkyboxSizeXY") == 0 ||
                   strcmp(t.key, "SkyboxDrawAfter") == 0;
        file += std::string(t.key) + " = " + (abc ? "abc" : t.defaultText) + "\n";
    }
    h.WriteSettings(file);
    ASSERT_TRUE(h.LoadAll());
    // Zero, not the default 2: unlike an empty value, text without a number counts as present.
    EXPECT_EQ(h.Global<int32_t>("skyboxFogType"), 0);
    EXPECT_EQ(Bits(h.Global<float>("skyboxSizeXY")), Bits(0.0f));
    EXPECT_FALSE(h.Global<bool>("skyboxDrawAfter"));
    EXPECT_EQ(h.CallCount("WriteValue"), 0);
    EXPECT_EQ(h.CallCount("SaveStore"), 0);
    // NoLowClouds = abc also reads as zero, so that tweak stays off.
    ExpectNoPatch();
    EXPECT_EQ(h.ReadSettings(), file);
}

// ---- Bool texts ----

struct BoolText {
    // Becomes the suffix of the test's name, where gtest accepts no signs or spaces; hence
    // MinusOne for "-1".
    const char* name;
    const char* text;
    bool on;
};

// Lets gtest show the tested text in its output in place of the bytes of the struct.
void PrintTo(const BoolText& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class BoolTextTest : public SettingsTest, public ::testing::WithParamInterface<BoolText> {};

TEST_P(BoolTextTest, OnExactlyWhenTheTextBeginsWithANonzeroInteger) {
    const BoolText& c = GetParam();
    // The same text goes to one tweak and two Skybox keys. "true" and "yes" do not begin with a
    // number and so mean off, while "-1" is nonzero and means on.
    h.WriteSettings(std::string("[Game tweaks]\nNoLowClouds = ") + c.text + "\n[Skybox]\nSkyboxDrawAfter = " + c.text +
                    "\nWindAffectsRotationSpeed = " + c.text + "\n");
    ASSERT_TRUE(h.LoadAll());
    // The Skybox keys default to on and the tweak to off, so both directions show.
    EXPECT_EQ(h.Global<bool>("skyboxDrawAfter"), c.on);
    EXPECT_EQ(h.Global<bool>("windStrengthAffectsRotation"), c.on);
    // The other three tweaks are absent and default to off, so a single WriteReturn can come only
    // from NoLowClouds.
    EXPECT_EQ(h.CallCount("WriteReturn"), c.on ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, BoolTextTest,
                         ::testing::Values(BoolText{"One", "1", true}, BoolText{"Two", "2", true},
                                           BoolText{"MinusOne", "-1", true}, BoolText{"Zero", "0", false},
                                           BoolText{"True", "true", false}, BoolText{"Yes", "yes", false}),
                         [](const ::testing::TestParamInfo<BoolText>& info) { return std::string(info.param.name); });

// ---- Game tweaks ----

struct TweakCase {
    const char* name;
    bool on[4];  // NoLowClouds, NoHorizonClouds, NoVolumetricClouds, NoVanillaStars
};

void PrintTo(const TweakCase& c, std::ostream* os) { *os << c.name; }

class TweakTest : public SettingsTest, public ::testing::WithParamInterface<TweakCase> {
protected:
    // Leaves out the Skybox section, so those keys take their defaults and only the tweaks differ
    // between cases.
    void WriteTweaks(const bool on[4]) {
        std::string file = "[Game tweaks]\n";
        for (int i = 0; i < 4; ++i) file += std::string(tweakKeys[i]) + " = " + (on[i] ? "1" : "0") + "\n";
        h.WriteSettings(file);
    }
    // Runs one frame of the game and checks which of its cloud and star drawing ran.
    void ExpectFrame(const bool on[4]) {
        // Drops what was recorded while loading, so that the counts below are those of one frame.
        gtasa_events_clear();
        gtasa_run_frame();
        // The game's cloud routine itself must still run in every case; the tweaks take out parts
        // of the drawing, not the whole.
        EXPECT_EQ(h.Events(GE_ROUTINE, "RenderClouds").size(), 1u);
        EXPECT_EQ(h.Events(GE_ROUTINE, "VolumetricCloudsRender").size(), on[0] ? 0u : 1u);
        EXPECT_EQ(h.Events(GE_CLOUD_PART, "horizon").size(), on[1] ? 0u : 1u);
        EXPECT_EQ(h.Events(GE_ROUTINE, "RenderBottomFromHeight").size(), on[2] ? 0u : 1u);
        EXPECT_EQ(h.Events(GE_CLOUD_PART, "stars").size(), on[3] ? 0u : 1u);
        // These parts belong to no tweak. A branch that jumped too far would make one of them
        // disappear.
        for (const char* part : {"sun", "moon", "rainbow", "clouds"})
            EXPECT_EQ(h.Events(GE_CLOUD_PART, part).size(), 1u) << part;
    }
};

TEST_P(TweakTest, EachTweakSwitchesOffItsOwnPartOfTheGamesSky) {
    const TweakCase& c = GetParam();
    WriteTweaks(c.on);
    ASSERT_TRUE(h.LoadAll());
    // Checked first, because the expected addresses below are taken from the game library.
    ASSERT_TRUE(h.Global<bool>("gameBound"));

    // Each patch is made right after its key is read, before the next one.
    const uintptr_t base = gtasa_code_base();
    auto reads = h.Calls("ReadValue");
    // The count also keeps reads[i + 1] valid: after the last tweak, at index 3, the next read is
    // the first Skybox key.
    ASSERT_EQ(reads.size(), 19u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(tweakKeys[i]);
        ASSERT_STREQ(reads[i]->str[1], tweakKeys[i]);
        // Collects the lookups and patches whose sequence numbers lie between this key's read and
        // the next one.
        std::vector<const QrvCall*> between;
        for (const QrvCall* call : h.Calls())
            if (call->seq > reads[i]->seq && call->seq < reads[i + 1]->seq &&
                (!strcmp(call->op, "ResolveSymbol") || !strcmp(call->op, "WriteReturn") ||
                 !strcmp(call->op, "WriteBranch")))
                between.push_back(call);
        // A tweak that is off must not even look up its function.
        if (!c.on[i]) {
            EXPECT_TRUE(between.empty());
            continue;
        }
        // Tweaks 0 and 2 disable a whole function: it is looked up by name in the game library,
        // and a return is written at the address found.
        if (i == 0 || i == 2) {
            const char* symbol = i == 0 ? kVolumetric : kBottom;
            ASSERT_EQ(between.size(), 2u);
            EXPECT_STREQ(between[0]->op, "ResolveSymbol");
            EXPECT_STREQ(between[0]->str[0], symbol);
            EXPECT_EQ(between[0]->arg[0], reinterpret_cast<uintptr_t>(h.Global<void*>("hGTASA")));
            EXPECT_STREQ(between[1]->op, "WriteReturn");
            EXPECT_EQ(between[1]->arg[0], reinterpret_cast<uintptr_t>(qrv_game_symbol(symbol)));
        } else {
            // Tweaks 1 and 3 skip part of a function, so there is no symbol to look up and the
            // addresses are fixed offsets from the game's code base.
            ASSERT_EQ(between.size(), 1u);
            EXPECT_STREQ(between[0]->op, "WriteBranch");
            // Both branches go forward: the horizon one by 0x59F40B - 0x59F339 = 0xD2 bytes, the
            // stars one by 0x59F20B - 0x59F003 = 0x208. The offsets belong to one build of the
            // game library and have to change with it.
            const uint32_t from = i == 1 ? 0x59F339u : 0x59F003u;
            const uint32_t to = i == 1 ? 0x59F40Bu : 0x59F20Bu;
            EXPECT_EQ(between[0]->arg[0], base + from);
            EXPECT_EQ(between[0]->arg[1], base + to);
            EXPECT_EQ(between[0]->result, 1u);  // the game took it as a branch in its code
        }
    }
    ExpectFrame(c.on);
}

// Each tweak is tried alone, so that one switching off another's part would show, and then all
// together to show that the patches do not disturb each other.
INSTANTIATE_TEST_SUITE_P(Tweaks, TweakTest,
                         ::testing::Values(TweakCase{"None", {false, false, false, false}},
                                           TweakCase{"NoLowClouds", {true, false, false, false}},
                                           TweakCase{"NoHorizonClouds", {false, true, false, false}},
                                           TweakCase{"NoVolumetricClouds", {false, false, true, false}},
                                           TweakCase{"NoVanillaStars", {false, false, false, true}},
                                           TweakCase{"All", {true, true, true, true}}),
                         [](const ::testing::TestParamInfo<TweakCase>& info) { return std::string(info.param.name); });

TEST_F(TweakTest, TurningATweakOffTakesEffectOnlyAtTheNextStart) {
    const bool on[4] = {true, true, true, true};
    WriteTweaks(on);
    ASSERT_TRUE(h.LoadAll());
    const bool off[4] = {false, false, false, false};
    WriteTweaks(off);  // the settings are not read again, and nothing undoes a patch
    // The file now says off, yet the frame must still look as it did with all four on.
    ExpectFrame(on);
    for (const char* key : tweakKeys) {
        int reads = 0;
        for (const QrvCall* c : h.Calls("ReadValue")) reads += strcmp(c->str[1], key) == 0;
        // One read per key, although the file has changed and a frame has run since loading.
        EXPECT_EQ(reads, 1) << key;
    }
}

TEST_F(SettingsTest, ATweakWhoseFunctionIsNotFoundIsSkipped) {
    h.WriteSettings(
        "[Game tweaks]\nNoLowClouds = 1\nNoHorizonClouds = 1\nNoVolumetricClouds = 1\nNoVanillaStars = 1\n");
    // Has to be set before loading, since the tweak looks its function up while the settings are
    // read.
    qrv_fault_symbol_missing(kVolumetric);
    ASSERT_TRUE(h.LoadAll());
    ASSERT_TRUE(h.Global<bool>("gameBound"));  // not one of the bindings

    const QrvCall* lookup = nullptr;
    for (const QrvCall* c : h.Calls("ResolveSymbol"))
        if (strcmp(c->str[0], kVolumetric) == 0) lookup = c;
    ASSERT_NE(lookup, nullptr);
    // The lookup was made and gave null, so the missing patch comes from the failed lookup and not
    // from a key that was never acted on.
    EXPECT_EQ(lookup->result, 0u);
    auto returns = h.Calls("WriteReturn");
    ASSERT_EQ(returns.size(), 1u);  // only the other cloud function
    EXPECT_EQ(returns[0]->arg[0], reinterpret_cast<uintptr_t>(qrv_game_symbol(kBottom)));
    // The two branch tweaks need no symbol and come through unharmed, one of them read after the
    // failed lookup.
    EXPECT_EQ(h.CallCount("WriteBranch"), 2);

    gtasa_events_clear();
    gtasa_run_frame();
    // The unpatched function still draws, although its tweak is set to 1 in the file.
    EXPECT_EQ(h.Events(GE_ROUTINE, "VolumetricCloudsRender").size(), 1u);
    EXPECT_EQ(h.Events(GE_ROUTINE, "RenderBottomFromHeight").size(), 0u);
}

TEST_F(SettingsTest, WithoutTheSettingsServiceEveryBuiltInDefaultIsKept) {
    // The values differ from the defaults on purpose: had the file been read, the patches or the
    // globals would show it.
    h.WriteSettings(
        "[Game tweaks]\nNoLowClouds = 1\nNoHorizonClouds = 1\nNoVolumetricClouds = 1\nNoVanillaStars = 1\n"
        "[Skybox]\nSkyboxFogType = 7\nSkyboxSizeXY = 3\nSkyboxDrawAfter = 0\n");
    qrv_fault_interface_missing("QRVConfig");
    ASSERT_TRUE(h.LoadAll());
    EXPECT_TRUE(h.Global<bool>("gameBound"));
    // Losing the settings service must not stop the rest of the start-up: the game is bound and
    // its three hooks are installed.
    EXPECT_EQ(h.CallCount("InstallHook"), 3);
    for (const char* op : {"CreateStore", "LoadStore", "ReadValue", "WriteValue", "SaveStore"})
        EXPECT_EQ(h.CallCount(op), 0) << op;
    ExpectNoPatch();
    ExpectBuiltInDefaults();
}

}  // namespace
