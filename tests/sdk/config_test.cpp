// The settings store over the stand-in loader's settings service: what it reads, what it writes
// back, when it saves, and what reaches the settings file. The module's own store `cfg` is
// driven before OnModLoad has run, so it starts clean.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "sdk_calls.h"

namespace {

using Writes = std::vector<std::string>;

class ConfigTest : public ::testing::Test {
protected:
    // Writes the settings file (unless empty), loads the module up to its start-up, and forgets
    // what the loader saw so far.
    void Start(const std::string& settings = std::string()) {
        if (!settings.empty()) h.WriteSettings(settings);
        ASSERT_TRUE(h.Open());
        cfg = h.Global<Config*>("cfg");
        ASSERT_NE(cfg, nullptr);
        ASSERT_TRUE(cfg->ready);
        qrv_calls_clear();
    }
    // An entry bound to an existing key, with the record of the bind forgotten.
    ConfigEntry* Bound(const char* key) {
        ConfigEntry* e = sdk::BindString(cfg, key, "unused", "T");
        EXPECT_NE(e, nullptr);
        qrv_calls_clear();
        return e;
    }
    // The calls since the last clear hold one WriteValue and, after it, one SaveStore.
    static void ExpectWriteThenSave(const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(sdk::CallsOf("WriteValue"), 1);
        ASSERT_EQ(sdk::CallsOf("SaveStore"), 1);
        int write = qrv_call_find(0, "WriteValue");
        int save = qrv_call_find(0, "SaveStore");
        EXPECT_EQ(qrv_call_find(write + 1, "ReadValue"), -1);
        EXPECT_GT(save, write);
        EXPECT_STREQ(qrv_call_get(save)->str[0], "Celestrova.SA");
    }

    ModuleHarness h;
    Config* cfg = nullptr;
};

TEST_F(ConfigTest, TheStoreIsCreatedAndLoadedAtStartUp) {
    ASSERT_TRUE(h.Open());
    cfg = h.Global<Config*>("cfg");
    ASSERT_NE(cfg, nullptr);

    auto gets = h.Calls("GetInterface");
    const QrvCall* service = nullptr;
    for (const QrvCall* c : gets)
        if (strcmp(c->str[0], "QRVConfig") == 0) service = c;
    ASSERT_NE(service, nullptr);
    auto creates = h.Calls("CreateStore");
    auto loads = h.Calls("LoadStore");
    ASSERT_EQ(creates.size(), 1u);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_LT(service->seq, creates[0]->seq);
    EXPECT_LT(creates[0]->seq, loads[0]->seq);
    EXPECT_STREQ(loads[0]->str[0], "Celestrova.SA");
    EXPECT_EQ(loads[0]->arg[0], creates[0]->result);

    EXPECT_TRUE(cfg->ready);
    EXPECT_FALSE(cfg->unsaved);
    EXPECT_STREQ(cfg->name, "Celestrova.SA");
    EXPECT_EQ(cfg->handle, creates[0]->result);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cfg->service), service->result);
    EXPECT_EQ(h.CallCount("SaveStore"), 0);
    EXPECT_FALSE(h.Exists(kSettingsFile));  // loading an absent file creates nothing
}

TEST_F(ConfigTest, FirstRunGetFloatWritesItsDefaultAndSaves) {
    Start();
    EXPECT_EQ(sdk::GetFloat(cfg, "SkyboxSizeXY", 0.4f, "Skybox"), 0.4f);
    EXPECT_EQ(sdk::Writes(), Writes{"Skybox/SkyboxSizeXY=0.400000"});
    ExpectWriteThenSave("GetFloat");
    EXPECT_FALSE(cfg->unsaved);
    EXPECT_EQ(h.ReadSettings(), "[Skybox]\nSkyboxSizeXY = 0.400000\n");
}

// A missing key: the default is returned, written as text, and saved at once.
struct MissingCase {
    const char* key;
    const char* text;  // what the service is given
    std::function<bool(Config*, const char*)> readsDefault;
};

TEST_F(ConfigTest, AMissingKeyIsWrittenWithItsDefaultTextAndSaved) {
    static const char helloDefault[] = "hello there";
    const MissingCase cases[] = {
        {"Int", "7", [](Config* c, const char* k) { return sdk::GetInt(c, k, 7, "T") == 7; }},
        {"IntMin", "-2147483648",
         [](Config* c, const char* k) { return sdk::GetInt(c, k, INT32_MIN, "T") == INT32_MIN; }},
        {"Float", "-0.500000", [](Config* c, const char* k) { return sdk::GetFloat(c, k, -0.5f, "T") == -0.5f; }},
        // "%f" of 1e20 has 28 characters; the 24-byte buffer keeps 23.
        {"FloatHuge", "100000002004087734272.0",
         [](Config* c, const char* k) { return sdk::GetFloat(c, k, 1e20f, "T") == 1e20f; }},
        {"FloatSmall", "0.000000", [](Config* c, const char* k) { return sdk::GetFloat(c, k, 1e-7f, "T") == 1e-7f; }},
        {"BoolOn", "1", [](Config* c, const char* k) { return sdk::GetBool(c, k, true, "T"); }},
        {"BoolOff", "0", [](Config* c, const char* k) { return !sdk::GetBool(c, k, false, "T"); }},
        {"String", "hello there",
         [](Config* c, const char* k) { return sdk::GetString(c, k, helloDefault, "T") == helloDefault; }},
        {"Color", "10 20 30 40",
         [](Config* c, const char* k) {
             return sdk::GetColor(c, k, rgba_t{10, 20, 30, 40}, "T") == rgba_t{10, 20, 30, 40};
         }},
    };
    Start();
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.key);
        qrv_calls_clear();
        EXPECT_TRUE(c.readsDefault(cfg, c.key));
        EXPECT_EQ(sdk::Writes(), Writes{std::string("T/") + c.key + "=" + c.text});
        ExpectWriteThenSave(c.key);
        EXPECT_FALSE(cfg->unsaved);
    }
    EXPECT_EQ(h.ReadSettings(),
              "[T]\nInt = 7\nIntMin = -2147483648\nFloat = -0.500000\nFloatHuge = 100000002004087734272.0\n"
              "FloatSmall = 0.000000\nBoolOn = 1\nBoolOff = 0\nString = hello there\nColor = 10 20 30 40\n");
}

TEST_F(ConfigTest, AnEmptyValueCountsAsMissing) {
    Start("[T]\nK =\n");
    EXPECT_EQ(sdk::GetInt(cfg, "K", 5, "T"), 5);
    EXPECT_EQ(sdk::Writes(), Writes{"T/K=5"});
    ExpectWriteThenSave("GetInt");
    EXPECT_EQ(h.ReadSettings(), "[T]\nK = 5\n");
}

TEST_F(ConfigTest, AValueThatIsNoNumberReadsAsZeroAndIsLeftAlone) {
    const std::string file = "[T]\nK = abc\n";
    Start(file);
    EXPECT_EQ(sdk::GetInt(cfg, "K", 5, "T"), 0);
    EXPECT_FALSE(sdk::GetBool(cfg, "K", true, "T"));
    EXPECT_EQ(sdk::GetFloat(cfg, "K", 5.0f, "T"), 0.0f);
    EXPECT_STREQ(sdk::GetString(cfg, "K", "d", "T"), "abc");
    EXPECT_EQ(sdk::CallsOf("WriteValue"), 0);
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 0);
    EXPECT_EQ(h.ReadSettings(), file);
}

TEST_F(ConfigTest, PresentValuesConvertAsTheCLibraryReadsThem) {
    Start(
        "[T]\nB1 = 1\nB2 = 2\nB3 = -1\nB4 = 0\nB5 = true\nB6 = yes\n"
        "I = 42abc\nF = 2.5e1x\nP = 0.1\nN = -17\n");
    // The default is the opposite of the answer, so that only the file can give it.
    const struct {
        const char* key;
        bool on;
    } bools[] = {{"B1", true}, {"B2", true}, {"B3", true}, {"B4", false}, {"B5", false}, {"B6", false}};
    for (const auto& b : bools) EXPECT_EQ(sdk::GetBool(cfg, b.key, !b.on, "T"), b.on) << b.key;
    EXPECT_EQ(sdk::GetInt(cfg, "I", 0, "T"), 42);
    EXPECT_EQ(sdk::GetFloat(cfg, "F", 0.0f, "T"), 25.0f);
    EXPECT_EQ(sdk::GetFloat(cfg, "P", 0.0f, "T"), 0.1f);  // atof narrowed: the float nearest 0.1
    EXPECT_EQ(sdk::GetInt(cfg, "N", 0, "T"), -17);
    EXPECT_EQ(sdk::CallsOf("WriteValue"), 0);
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 0);
}

TEST_F(ConfigTest, ReadsPassTheCallersSectionAndKey) {
    Start();
    sdk::GetInt(cfg, "TheKey", 1, "The Section");
    auto reads = h.Calls("ReadValue");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_STREQ(reads[0]->str[0], "The Section");
    EXPECT_STREQ(reads[0]->str[1], "TheKey");
    EXPECT_EQ(reads[0]->arg[0], cfg->handle);
}

TEST_F(ConfigTest, GetStringReturnsTheServicesOwnText) {
    Start("[T]\nS = some text\n");
    static const char fallback[] = "fallback";
    const char* value = sdk::GetString(cfg, "S", fallback, "T");
    auto reads = h.Calls("ReadValue");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(value), reads[0]->result);
    EXPECT_STREQ(value, "some text");
    EXPECT_EQ(sdk::CallsOf("WriteValue"), 0);
}

// Each colour read passes through a scratch entry of its own: a second missing key whose default
// is the first one's text is written too, and each present key's text is written back.
TEST_F(ConfigTest, ColoursReadInARowEachWriteTheirText) {
    Start("[T]\nP = 9 9 9 9\nQ = 9 9 9 9\n");
    EXPECT_EQ(sdk::GetColor(cfg, "A", rgba_t{1, 2, 3, 4}, "T"), (rgba_t{1, 2, 3, 4}));
    EXPECT_EQ(sdk::GetColor(cfg, "B", rgba_t{1, 2, 3, 4}, "T"), (rgba_t{1, 2, 3, 4}));
    EXPECT_EQ(sdk::GetColor(cfg, "P", rgba_t{1, 2, 3, 4}, "T"), (rgba_t{9, 9, 9, 9}));
    EXPECT_EQ(sdk::GetColor(cfg, "Q", rgba_t{1, 2, 3, 4}, "T"), (rgba_t{9, 9, 9, 9}));
    EXPECT_EQ(sdk::Writes(), (Writes{"T/A=1 2 3 4", "T/B=1 2 3 4", "T/P=9 9 9 9", "T/Q=9 9 9 9"}));
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 2);
}

TEST_F(ConfigTest, GetColorOfAPresentKeyWritesTheSameTextBackWithoutSaving) {
    const std::string file = "[T]\nC = 255 128 0\n";
    Start(file);
    EXPECT_EQ(sdk::GetColor(cfg, "C", rgba_t{1, 2, 3, 4}, "T"), (rgba_t{255, 128, 0, 255}));
    EXPECT_EQ(sdk::Writes(), Writes{"T/C=255 128 0"});
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 0);
    EXPECT_FALSE(cfg->unsaved);
    EXPECT_EQ(h.ReadSettings(), file);
}

TEST_F(ConfigTest, GetsSaveEarlierUnsavedWritesEvenWhenTheKeyIsPresent) {
    Start("[T]\nA = 1\nB = 2\n");
    ConfigEntry* a = Bound("A");
    sdk::SetInt(a, 9);
    EXPECT_TRUE(cfg->unsaved);
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 0);  // setters never save
    EXPECT_EQ(sdk::GetInt(cfg, "B", 0, "T"), 2);
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 1);
    EXPECT_FALSE(cfg->unsaved);
    EXPECT_EQ(h.ReadSettings(), "[T]\nA = 9\nB = 2\n");
}

// ---- Binding ----

TEST_F(ConfigTest, BindOfAPresentKeyLeavesACleanStoreCleanAndUnsaved) {
    const std::string file = "[T]\nK = 12\n";
    Start(file);
    ConfigEntry* e = sdk::BindInt(cfg, "K", 3, "T");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(sdk::LastEntry(), e);
    EXPECT_EQ(e->owner, cfg);
    EXPECT_TRUE(e->hasValue);
    EXPECT_STREQ(e->section, "T");
    EXPECT_STREQ(e->key, "K");
    EXPECT_STREQ(e->text, "12");
    EXPECT_EQ(e->intValue, 12);
    EXPECT_EQ(e->floatValue, 12.0f);
    EXPECT_STREQ(e->defaultText, "3");
    // The entry's write of the text read; reading back counts as no change.
    EXPECT_EQ(sdk::Writes(), Writes{"T/K=12"});
    EXPECT_FALSE(cfg->unsaved);
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 0);
    EXPECT_EQ(h.ReadSettings(), file);
}

TEST_F(ConfigTest, BindOfAPresentKeySavesAStoreThatWasAlreadyDirty) {
    Start("[T]\nA = 1\nK = 12\n");
    ConfigEntry* a = Bound("A");
    sdk::SetString(a, "changed");
    ConfigEntry* k = sdk::BindInt(cfg, "K", 3, "T");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 1);
    EXPECT_FALSE(cfg->unsaved);
    EXPECT_EQ(h.ReadSettings(), "[T]\nA = changed\nK = 12\n");
}

// One bind of each overload, each under its own key of section T, with its default: the string
// "12.5 text", the integer -4, the float 2.75, the bool true, the colour (200, 100, 50, 25).
struct KeyBind {
    const char* key;
    std::function<ConfigEntry*(Config*)> bind;
};

const KeyBind kBinds[] = {
    {.key = "S", .bind = [](Config* c) { return sdk::BindString(c, "S", "12.5 text", "T"); }},
    {.key = "I", .bind = [](Config* c) { return sdk::BindInt(c, "I", -4, "T"); }},
    {.key = "F", .bind = [](Config* c) { return sdk::BindFloat(c, "F", 2.75f, "T"); }},
    {.key = "B", .bind = [](Config* c) { return sdk::BindBool(c, "B", true, "T"); }},
    {.key = "C",
     .bind =
         [](Config* c) {
             return sdk::BindColor(c, "C", rgba_t{200, 100, 50, 25}, "T");
         }},
};

// What an entry holds after its bind, in the order of kBinds.
struct Held {
    const char* text;  // also the one text written to the service
    int32_t intValue;
    float floatValue;
};

// Binds, and checks that the one write the bind made gave the service `text` under its key.
ConfigEntry* BindWriting(Config* cfg, const KeyBind& b, const char* text) {
    qrv_calls_clear();
    ConfigEntry* e = b.bind(cfg);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(sdk::Writes(), Writes{std::string("T/") + b.key + "=" + text});
    return e;
}

TEST_F(ConfigTest, BindOfAMissingKeyWritesItsDefaultAndSaves) {
    const Held held[] = {
        {.text = "12.5 text", .intValue = 12, .floatValue = 12.5f},
        {.text = "-4", .intValue = -4, .floatValue = -4.0f},
        {.text = "2.750000", .intValue = 2, .floatValue = 2.75f},
        {.text = "1", .intValue = 1, .floatValue = 1.0f},
        // The colour is kept as text: intValue is what atoi makes of it, the red component.
        {.text = "200 100 50 25", .intValue = 200, .floatValue = 200.0f},
    };
    Start();
    for (size_t i = 0; i < 5; i++) {
        const KeyBind& b = kBinds[i];
        SCOPED_TRACE(b.key);
        ConfigEntry* e = BindWriting(cfg, b, held[i].text);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(sdk::LastEntry(), e);
        ExpectWriteThenSave(b.key);
        EXPECT_FALSE(cfg->unsaved);
        EXPECT_TRUE(e->hasValue);
        EXPECT_STREQ(e->text, held[i].text);
        EXPECT_STREQ(e->defaultText, held[i].text);
        EXPECT_EQ(e->intValue, held[i].intValue);
        EXPECT_EQ(e->floatValue, held[i].floatValue);
    }
    EXPECT_EQ(h.ReadSettings(), "[T]\nS = 12.5 text\nI = -4\nF = 2.750000\nB = 1\nC = 200 100 50 25\n");
}

// Every overload takes a present key's text from the file, whatever its default, and only writes
// that text back: nothing is saved.
TEST_F(ConfigTest, BindOfAPresentKeyTakesTheFilesValueForEveryKind) {
    const Held held[] = {
        {.text = "7 words", .intValue = 7, .floatValue = 7.0f},
        {.text = "12", .intValue = 12, .floatValue = 12.0f},
        {.text = "0.5", .intValue = 0, .floatValue = 0.5f},
        {.text = "0", .intValue = 0, .floatValue = 0.0f},
        {.text = "10 20 30 40", .intValue = 10, .floatValue = 10.0f},
    };
    const std::string file = "[T]\nS = 7 words\nI = 12\nF = 0.5\nB = 0\nC = 10 20 30 40\n";
    Start(file);
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(kBinds[i].key);
        ConfigEntry* e = BindWriting(cfg, kBinds[i], held[i].text);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(sdk::CallsOf("SaveStore"), 0);
        EXPECT_STREQ(e->text, held[i].text);
        EXPECT_EQ(e->intValue, held[i].intValue);
        EXPECT_EQ(e->floatValue, held[i].floatValue);
    }
    EXPECT_FALSE(cfg->unsaved);
    EXPECT_EQ(h.ReadSettings(), file);
}

TEST_F(ConfigTest, BindingAKeyTwiceGivesTwoEntries) {
    Start("[T]\nK = 1\n");
    ConfigEntry* first = sdk::BindInt(cfg, "K", 0, "T");
    ConfigEntry* second = sdk::BindInt(cfg, "K", 0, "T");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    sdk::SetInt(first, 5);
    EXPECT_EQ(second->intValue, 1);
    EXPECT_EQ(sdk::LastEntry(), second);
}

// ---- Entry setters ----

TEST_F(ConfigTest, SettersWriteThroughOnlyOnAChangeAndNeverSave) {
    Start("[T]\nK = 1\n");
    ConfigEntry* e = Bound("K");

    sdk::SetString(e, "1");  // the text it holds
    EXPECT_EQ(sdk::CallsOf("WriteValue"), 0);
    EXPECT_FALSE(cfg->unsaved);
    sdk::SetInt(e, 1);
    sdk::SetBool(e, true);  // intValue is 1 already
    EXPECT_EQ(sdk::CallsOf("WriteValue"), 0);

    sdk::SetString(e, "two");
    EXPECT_TRUE(cfg->unsaved);
    sdk::SetInt(e, 3);
    sdk::SetInt(e, 3);
    sdk::SetFloat(e, 3.0f);  // floatValue is 3.0 after SetInt
    sdk::SetFloat(e, 0.25f);
    sdk::SetFloat(e, 0.25f);
    sdk::SetBool(e, false);  // intValue is 0 after SetFloat(0.25)
    sdk::SetBool(e, true);
    sdk::SetBool(e, true);
    sdk::SetBool(e, false);
    EXPECT_EQ(sdk::Writes(), (Writes{"T/K=two", "T/K=3", "T/K=0.250000", "T/K=1", "T/K=0"}));
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 0);
    EXPECT_EQ(h.ReadSettings(), "[T]\nK = 1\n");

    sdk::Save(cfg);
    EXPECT_FALSE(cfg->unsaved);
    sdk::Save(cfg);  // nothing unsaved: no second save
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 1);
    EXPECT_EQ(h.ReadSettings(), "[T]\nK = 0\n");
}

TEST_F(ConfigTest, ANanNeverEqualsSoEverySetFloatOfItWrites) {
    Start("[T]\nK = 1\n");
    ConfigEntry* e = Bound("K");
    sdk::SetFloat(e, NAN);
    sdk::SetFloat(e, NAN);
    EXPECT_EQ(sdk::CallsOf("WriteValue"), 2);
    EXPECT_TRUE(isnan(e->floatValue));
}

TEST_F(ConfigTest, SetColorAlwaysWrites) {
    Start("[T]\nK = 1\n");
    ConfigEntry* e = Bound("K");
    sdk::SetColor(e, rgba_t{255, 128, 0, 255}, true);
    EXPECT_EQ(e->intValue, 255);
    EXPECT_EQ(e->floatValue, 255.0f);
    sdk::SetColor(e, rgba_t{255, 128, 0, 255}, true);
    sdk::SetColor(e, rgba_t{255, 128, 0, 255}, false);
    sdk::SetColor(e, rgba_t{255, 128, 0, 255}, false);
    EXPECT_EQ(sdk::Writes(), (Writes{"T/K=1.000 0.502 0.000 1.000", "T/K=1.000 0.502 0.000 1.000", "T/K=255 128 0 255",
                                     "T/K=255 128 0 255"}));
    EXPECT_EQ(sdk::CallsOf("SaveStore"), 0);
}

// The fraction form is each component over 255, to three decimals: 19 / 255 = 0.0745098 is
// written 0.075, 44 / 255 = 0.1725490 is 0.173, 57 / 255 = 0.2235294 is 0.224, 69 / 255 =
// 0.2705882 is 0.271.
TEST_F(ConfigTest, SetColorWritesEachComponentOver255) {
    Start("[T]\nK = 1\n");
    ConfigEntry* e = Bound("K");
    sdk::SetColor(e, rgba_t{19, 44, 57, 69}, true);
    sdk::SetColor(e, rgba_t{19, 44, 57, 69}, false);
    EXPECT_EQ(sdk::Writes(), (Writes{"T/K=0.075 0.173 0.224 0.271", "T/K=19 44 57 69"}));
    EXPECT_EQ(e->intValue, 19);
}

TEST_F(ConfigTest, SettersKeepTextIntegerAndFloatTogether) {
    Start("[T]\nK = 1\n");
    ConfigEntry* e = Bound("K");
    const struct {
        float value;
        int32_t intValue;
        const char* text;
    } floats[] = {
        {3.7f, 3, "3.700000"},
        {-3.7f, -3, "-3.700000"},
        {3e9f, INT32_MAX, "3000000000.000000"},  // saturates
        {-3e9f, INT32_MIN, "-3000000000.000000"},
    };
    for (const auto& f : floats) {
        sdk::SetFloat(e, f.value);
        EXPECT_EQ(e->intValue, f.intValue) << f.text;
        EXPECT_EQ(e->floatValue, f.value) << f.text;
        EXPECT_STREQ(e->text, f.text);
    }
    sdk::SetInt(e, -12);
    EXPECT_EQ(e->floatValue, -12.0f);
    EXPECT_STREQ(e->text, "-12");
    sdk::SetBool(e, true);
    EXPECT_EQ(e->intValue, 1);
    EXPECT_EQ(e->floatValue, 1.0f);
    EXPECT_STREQ(e->text, "1");
    sdk::SetBool(e, false);
    EXPECT_EQ(e->intValue, 0);
    EXPECT_EQ(e->floatValue, 0.0f);
    EXPECT_STREQ(e->text, "0");
    sdk::SetString(e, " 8.5xyz");
    EXPECT_EQ(e->intValue, 8);
    EXPECT_EQ(e->floatValue, 8.5f);
    EXPECT_STREQ(e->text, " 8.5xyz");
}

TEST_F(ConfigTest, AnEntryWithoutAValueWritesEvenWhatItAlreadyHolds) {
    Start();
    // An entry made by hand in the module's layout, as it is before its first value.
    ConfigEntry e;
    memset(&e, 0, sizeof e);
    e.owner = cfg;
    strcpy(e.section, "T");
    strcpy(e.key, "K");
    sdk::SetString(&e, "");
    EXPECT_TRUE(e.hasValue);
    memset(&e.text, 0, sizeof e.text);
    e.hasValue = false;
    sdk::SetInt(&e, 0);
    e.hasValue = false;
    sdk::SetFloat(&e, 0.0f);
    e.hasValue = false;
    sdk::SetBool(&e, false);
    EXPECT_EQ(sdk::Writes(), (Writes{"T/K=", "T/K=0", "T/K=0.000000", "T/K=0"}));
}

TEST_F(ConfigTest, StringValuesAreCutTo383Characters) {
    Start("[T]\nK = 1\n");
    ConfigEntry* e = Bound("K");
    std::string longText(500, 'v');
    for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
    sdk::SetString(e, longText.c_str());
    EXPECT_EQ(std::string(e->text), longText.substr(0, 383));
    sdk::Save(cfg);
    EXPECT_EQ(h.ReadSettings(), "[T]\nK = " + longText.substr(0, 383) + "\n");
}

// An entry in storage that held other bytes: the text still ends after 383 characters.
TEST_F(ConfigTest, StringValuesAreCutTo383CharactersWhateverTheStorageHeld) {
    Start();
    ConfigEntry e;
    memset(&e, 0xA5, sizeof e);
    e.owner = cfg;
    e.hasValue = false;
    strcpy(e.section, "T");
    strcpy(e.key, "K");
    const std::string longText(400, 'v');
    sdk::SetString(&e, longText.c_str());
    EXPECT_EQ(std::string(e.text, strnlen(e.text, sizeof e.text)), longText.substr(0, 383));
}

TEST_F(ConfigTest, GetStringCopiesWithTheCallersBound) {
    Start("[T]\nK = abcdef\n");
    ConfigEntry* e = Bound("K");
    const struct {
        unsigned size;
        const char* expected;  // the buffer's first 8 bytes, '#' where it was left alone
        size_t compare;
    } cases[] = {
        {8, "abcdef\0\0", 8},
        {6, "abcdef##", 8},  // no room for the terminator: none is written
        {3, "abc#####", 8},
    };
    for (const auto& c : cases) {
        char buffer[8];
        memset(buffer, '#', sizeof buffer);
        sdk::GetString(e, buffer, c.size);
        EXPECT_EQ(std::string(buffer, c.compare), std::string(c.expected, c.compare)) << c.size;
    }
}

// ---- Colours ----

TEST_F(ConfigTest, ParseColorTakesTheIntegerFormThenTheFractionForm) {
    const struct {
        const char* text;
        rgba_t colour;
    } cases[] = {
        {"255 128 0", {255, 128, 0, 255}},
        {"1.0 0.5 0 1", {255, 127, 0, 255}},
        {"0 0 0 0", {0, 0, 0, 0}},
        {"0.5 0.5 0.5", {127, 127, 127, 255}},
        {"10 20 30 40", {10, 20, 30, 40}},
        {"1 1 1", {1, 1, 1, 255}},        // integers when both forms fit
        {"-1 0 0", {0, 0, 0, 255}},       // not an integer colour; a negative fraction gives 0
        {"300 0 0", {44, 1, 0, 0}},       // neither: intValue stays atoi's 300
        {"256 0 0", {0, 1, 0, 0}},        // 256 is no byte: neither, atoi's 256
        {"0.3921 0 0", {99, 0, 0, 255}},  // 0.3921 x 255 = 99.9855, truncated
        {"0.5 0.5 0.5 0.5", {127, 127, 127, 127}},
        {"0.5 0.5 1.5", {0, 0, 0, 0}},    // the last fraction above 1 too: atoi's 0
        {"1.05 0 0", {1, 0, 0, 0}},       // just above 1: atoi's 1
        {"1.5 0 0", {1, 0, 0, 0}},        // fraction above 1: atoi's 1
        {"1 2", {1, 0, 0, 0}},            // two numbers fit no form
        {"0 0 300", {0, 0, 0, 0}},        // only the last of three out of range: neither, atoi's 0
        {"10 20 30 256", {10, 0, 0, 0}},  // only the last of four: neither, atoi's 10
    };
    Start("[T]\nK = 1\n");
    ConfigEntry* e = Bound("K");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sdk::SetString(e, c.text);
        rgba_t got = sdk::ParseColor(e);
        EXPECT_EQ(got, c.colour);
        uint32_t packed = c.colour.r | (c.colour.g << 8) | (c.colour.b << 16) | (uint32_t(c.colour.a) << 24);
        EXPECT_EQ(static_cast<uint32_t>(e->intValue), packed);
    }
    sdk::SetString(e, "300 0 0");
    sdk::ParseColor(e);
    EXPECT_EQ(e->intValue, 300);
}

// ---- Not ready ----

// Every read and bind of a store that is not ready, with its not-ready result.
void ExpectNotReadyResults(Config* c) {
    ConfigEntry* last = sdk::LastEntry();
    EXPECT_EQ(sdk::GetString(c, "K", "d", "T"), nullptr);
    EXPECT_EQ(sdk::GetInt(c, "K", 5, "T"), 0);
    EXPECT_EQ(sdk::GetFloat(c, "K", 5.0f, "T"), 0.0f);
    EXPECT_FALSE(sdk::GetBool(c, "K", true, "T"));
    EXPECT_EQ(sdk::GetColor(c, "K", rgba_t{1, 2, 3, 4}, "T"), (rgba_t{0, 0, 0, 255}));
    EXPECT_EQ(sdk::BindString(c, "K", "d", "T"), nullptr);
    EXPECT_EQ(sdk::BindInt(c, "K", 5, "T"), nullptr);
    EXPECT_EQ(sdk::BindFloat(c, "K", 5.0f, "T"), nullptr);
    EXPECT_EQ(sdk::BindBool(c, "K", true, "T"), nullptr);
    EXPECT_EQ(sdk::BindColor(c, "K", rgba_t{1, 2, 3, 4}, "T"), nullptr);
    sdk::Save(c);
    EXPECT_EQ(sdk::LastEntry(), last);
}

TEST_F(ConfigTest, ANotReadyStoreAnswersWithoutCallingTheService) {
    Start("[T]\nK = 9\n");
    // A second store of the module's kind, made not ready by hand; its service is there.
    alignas(Config) unsigned char storage[sizeof(Config)];
    Config* other = reinterpret_cast<Config*>(storage);
    sdk::ConstructConfig(other, "Other.SA");
    ASSERT_TRUE(other->ready);
    other->ready = false;
    other->unsaved = true;
    qrv_calls_clear();

    ExpectNotReadyResults(other);
    EXPECT_EQ(qrv_call_count(), 0);

    sdk::Init(other);  // loads the store it was not
    EXPECT_TRUE(other->ready);
    auto loads = h.Calls("LoadStore");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_STREQ(loads[0]->str[0], "Other.SA");
    EXPECT_EQ(loads[0]->arg[0], other->handle);
    sdk::Init(other);
    sdk::Init(cfg);
    EXPECT_EQ(h.CallCount("LoadStore"), 1);
}

TEST_F(ConfigTest, WithoutTheSettingsServiceTheStoreStaysNotReady) {
    h.WriteSettings("[T]\nK = 9\n");
    qrv_fault_interface_missing("QRVConfig");
    ASSERT_TRUE(h.Open());
    cfg = h.Global<Config*>("cfg");
    ASSERT_NE(cfg, nullptr);
    EXPECT_FALSE(cfg->ready);
    EXPECT_EQ(cfg->service, nullptr);
    EXPECT_EQ(h.CallCount("CreateStore"), 0);
    EXPECT_EQ(h.CallCount("LoadStore"), 0);

    ExpectNotReadyResults(cfg);
    sdk::Init(cfg);  // no service to load from
    EXPECT_FALSE(cfg->ready);
    ExpectNotReadyResults(cfg);
    EXPECT_EQ(h.CallCount("ReadValue") + h.CallCount("WriteValue") + h.CallCount("SaveStore"), 0);
}

}  // namespace
