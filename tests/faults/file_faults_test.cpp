// Faults in the files a sky maker ships and a player edits: the dome model empty, cut at every
// chunk boundary or without a material; the texture database missing; the manifest missing,
// empty, binary garbage or with a 1 MB line; the settings file with 10,000 keys, binary garbage,
// or keys, sections and values at and over the store's field limits. Each time the module must
// neither crash nor touch memory it does not own (the suite runs under ASan too), and the game
// must go on drawing its own sky.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "bits.h"
#include "harness.h"
#include "module_layouts.h"
#include "rw_chunks.h"
#include "sdk_calls.h"
#include "session.h"
#include "tunables.h"

namespace {

const char kDome[] = "files/texdb/celestrova/skybox.dff";
const char kManifest[] = "files/texdb/celestrova/skyboxes.dat";

// Deterministic bytes of every value, NUL, CR and LF included.
std::string Garbage(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

SkyboxSlot** Slots(ModuleHarness& h) { return &h.Global<SkyboxSlot*>("aSkyboxes"); }

std::string TextureOf(const SkyboxSlot* slot) { return slot->texture ? gtasa_texture_name(slot->texture) : ""; }

int Count(int kind, const char* name) { return static_cast<int>(ModuleHarness::Events(kind, name).size()); }

// ---- The dome model ----

// Where each chunk's header starts, where its payload starts, and where it ends, through the
// whole tree of the clump.
void ChunkBoundaries(const std::string& b, size_t at, size_t end, std::set<size_t>* out) {
    while (at + 12 <= end) {
        uint32_t type = Word(b, at), size = Word(b, at + 4);
        out->insert(at);
        out->insert(at + 12);
        if (size > end - at - 12) return;
        if (rwchunks::IsContainer(type)) ChunkBoundaries(b, at + 12, at + 12 + size, out);
        at += 12 + size;
        out->insert(at);
    }
}

class ModelFaults : public ::testing::Test {
protected:
    void SetUp() override {
        faults::WriteSky(h);
        ASSERT_TRUE(h.LoadAll());
        gtasa_run_init3(nullptr);
        ASSERT_NE(h.Global<void*>("pSkyAtomic"), nullptr) << "the sample dome loads";
        prepare = h.Function<void()>("_Z18PrepareSkyboxModelv");
        // A night at weather 8: stars and the rain sky would be drawn.
        gtasa_set_weather(8, 8, 0, 1.0f);
        gtasa_set_day_night_balance(0.9f);
        const int16_t dark[6] = {5, 5, 10, 5, 5, 10};
        gtasa_set_colours(dark);
    }

    // Loads `bytes` as the model, as the game-init hook does, then renders one night frame.
    void LoadModelAndDraw(const std::string& bytes) {
        h.WriteFile(kDome, bytes);
        h.Global<void*>("pSkyAtomic") = nullptr;
        h.Global<void*>("pSkyFrame") = nullptr;
        gtasa_events_clear();
        prepare();
        std::vector<const GtasaEvent*> opened = h.Events(GE_STREAM, "open");
        std::vector<const GtasaEvent*> closed = h.Events(GE_STREAM, "close");
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_EQ(closed.size(), 1u) << "every stream opened is closed";
        EXPECT_EQ(closed[0]->a, opened[0]->a);
        gtasa_events_clear();
        gtasa_run_frame();
        EXPECT_EQ(Count(GE_ROUTINE, "RenderClouds"), 1);
        EXPECT_EQ(Count(GE_CLOUD_PART, "clouds"), 1) << "the game's own clouds still draw";
    }

    ModuleHarness h;
    void (*prepare)() = nullptr;
};

TEST_F(ModelFaults, EmptyOrCutAtAnyChunkBoundaryGivesNoDomeAndNoDraw) {
    const std::string dome = h.ReadFile(kDome);
    std::set<size_t> cuts = {0};
    ChunkBoundaries(dome, 0, dome.size(), &cuts);
    ASSERT_TRUE(cuts.count(dome.size())) << "the chunk sizes add up to the file";
    cuts.erase(dome.size());
    ASSERT_GT(cuts.size(), 30u) << "a clump of frames, geometry, material, texture and atomic";

    for (size_t cut : cuts) {
        SCOPED_TRACE("model cut to " + std::to_string(cut) + " of " + std::to_string(dome.size()) + " bytes");
        LoadModelAndDraw(dome.substr(0, cut));
        EXPECT_EQ(h.Global<void*>("pSkyAtomic"), nullptr);
        EXPECT_EQ(h.Global<void*>("pSkyFrame"), nullptr);
        EXPECT_EQ(Count(GE_DRAW, nullptr), 0);
        EXPECT_EQ(Count(GE_RENDER_STATE, nullptr), 0) << "the renderer is left alone";
        if (HasFailure()) break;  // one cut's report is enough
    }

    // The whole file still gives the dome, and it is drawn.
    LoadModelAndDraw(dome);
    EXPECT_NE(h.Global<void*>("pSkyAtomic"), nullptr);
    EXPECT_EQ(Count(GE_DRAW, nullptr), 2);
}

// A geometry without triangles and without materials is a model the game reads; the passes have
// no material to put the sky's texture and opacity into.
TEST_F(ModelFaults, AGeometryWithoutMaterialsIsNotDrawn) {
    std::string model;
    FILE* f = fopen(CELESTROVA_SOURCE_DIR "/fuzz/corpus/dome/no-material", "rb");
    ASSERT_NE(f, nullptr);
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) model.append(block, n);
    fclose(f);

    LoadModelAndDraw(model);
    EXPECT_EQ(Count(GE_DRAW, nullptr), 0);
    if (Count(GE_RENDER_STATE, nullptr) > 0) {
        EXPECT_EQ(gtasa_render_state(14), 0);
        EXPECT_EQ(gtasa_render_state(16), 1);
        EXPECT_EQ(gtasa_render_state(17),
                  static_cast<int>(reinterpret_cast<intptr_t>(&h.Global<float>("gameDefaultFogDensity"))));
    }
}

// ---- The texture database ----

// The game's TextureDatabaseRuntime::Load, finding no database.
void* NoDatabase(const char*, bool, int32_t) { return nullptr; }

// The game finds no database "celestrova" although the folder holds the manifest and the dome:
// the manifest is not read, no slot has a texture, the dome still loads, and at night only the
// stars are drawn, untextured.
TEST(DatabaseFault, MissingDatabaseLeavesEverySlotUntexturedAndTheStarsBare) {
    ModuleHarness h;
    faults::WriteSky(h);
    ASSERT_TRUE(h.LoadAll());
    h.Global<void*>("TextureDatabaseLoad") = reinterpret_cast<void*>(&NoDatabase);

    faults::RunSession();
    EXPECT_EQ(h.CallCount("GetFilesFolder"), 0) << "the manifest is not looked for";
    EXPECT_TRUE(h.Events(GE_TEXDB).empty());
    for (int i = 0; i < kSkyboxSlots; ++i) {
        ASSERT_NE(Slots(h)[i], nullptr);
        EXPECT_EQ(Slots(h)[i]->texture, nullptr) << "slot " << i;
    }
    EXPECT_NE(h.Global<void*>("pSkyAtomic"), nullptr);
    std::vector<const GtasaEvent*> draws = h.Events(GE_DRAW);
    ASSERT_EQ(draws.size(), 2u) << "the stars of the two night frames";
    for (const GtasaEvent* d : draws) {
        EXPECT_EQ(d->draw.texture, nullptr);
        EXPECT_EQ(d->draw.fullAmbient, 1);
    }
    EXPECT_EQ(Count(GE_CLOUD_PART, "clouds"), 3) << "the game's clouds in every frame";
}

// ---- The manifest ----

// A case names what it sets; else the manifest is there, empty, and no slot gets a texture.
struct ManifestFault {
    const char* name;
    bool present = true;
    std::string text = "";
    std::vector<std::pair<int, std::string>> slots = {};  // slots that get a texture
    bool onlyThese = true;  // no other slot gets one (else any other may get a texture of the database)
};

void PrintTo(const ManifestFault& f, std::ostream* os) { *os << f.name; }

const std::string kMegabyte(1 << 20, 'a');

const ManifestFault kManifestFaults[] = {
    {.name = "Missing", .present = false},
    {.name = "Empty"},
    {.name = "BinaryGarbage", .text = Garbage(64 * 1024, 0x2545F491u)},
    {.name = "BinaryGarbageInsideTheSection",
     .text = "skytexs\n0, day\n" + Garbage(4096, 7u),
     .slots = {{0, "day"}},
     .onlyThese = false},
    {.name = "OneMegabyteLine", .text = "skytexs\n" + kMegabyte + "\n8, rain\nend\n", .slots = {{8, "rain"}}},
    {.name = "OneMegabyteLastLineWithoutNewline",
     .text = "skytexs\n20, stars\n" + std::string(1 << 20, '7'),
     .slots = {{20, "stars"}}},
    {.name = "OneMegabyteName", .text = "skytexs\n3, " + kMegabyte + "\n8, rain\nend\n", .slots = {{8, "rain"}}},
};

class ManifestFaultTest : public ::testing::TestWithParam<ManifestFault> {};

TEST_P(ManifestFaultTest, TheDatabaseIsReleasedAndOnlyValidEntriesCount) {
    const ManifestFault& fault = GetParam();
    ModuleHarness h;
    faults::Sky sky;
    sky.manifest = false;
    faults::WriteSky(h, sky);
    if (fault.present) h.WriteFile(kManifest, fault.text);
    ASSERT_TRUE(h.LoadAll());

    faults::RunSession();
    EXPECT_EQ(Count(GE_TEXDB, "register"), 1);
    EXPECT_EQ(Count(GE_TEXDB, "unregister"), 1);
    std::vector<std::string> expected(kSkyboxSlots);
    for (const auto& slot : fault.slots) expected[static_cast<size_t>(slot.first)] = slot.second;
    for (int i = 0; i < kSkyboxSlots; ++i) {
        const std::string& want = expected[static_cast<size_t>(i)];
        const std::string got = TextureOf(Slots(h)[i]);
        if (fault.onlyThese || !want.empty())
            EXPECT_EQ(got, want) << "slot " << i;
        else
            EXPECT_TRUE(got.empty() || got == "day" || got == "rain" || got == "stars") << "slot " << i << ": " << got;
    }
    // Only textured weathers are drawn, each with its own texture.
    for (const GtasaEvent* d : h.Events(GE_DRAW)) {
        if (d->draw.fullAmbient) continue;  // the stars
        EXPECT_NE(d->draw.texture, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ManifestFaultTest, ::testing::ValuesIn(kManifestFaults),
                         [](const ::testing::TestParamInfo<ManifestFault>& info) { return info.param.name; });

// ---- The settings file ----

TEST(SettingsFault, TenThousandKeysAroundTheModulesOwn) {
    ModuleHarness h;
    faults::WriteSky(h);
    std::string text = "[Game tweaks]\nNoVanillaStars = 1\n[Skybox]\n";
    char line[64];
    for (int i = 0; i < 10000; ++i) {
        snprintf(line, sizeof line, "Key%05d = %d\n", i, i);
        text += line;
        if (i == 5000) text += "SkyboxSizeXY = 0.5\n";
    }
    text += "SkyboxFogType = 3\n[Other]\nSkyboxFogType = 1\n";
    h.WriteSettings(text);
    ASSERT_TRUE(h.LoadAll());

    EXPECT_EQ(h.Global<int32_t>("skyboxFogType"), 3);
    EXPECT_EQ(h.Global<float>("skyboxSizeXY"), 0.5f);
    EXPECT_EQ(h.CallCount("WriteBranch"), 1) << "the stars tweak";
    EXPECT_EQ(h.CallCount("ReadValue"), 19);
    const std::string after = h.ReadSettings();
    EXPECT_NE(after.find("Key00000 = 0\n"), std::string::npos);
    EXPECT_NE(after.find("Key09999 = 9999\n"), std::string::npos);
    EXPECT_NE(after.find("SkyboxSizeZ = 0.400000\n"), std::string::npos) << "a missing key written";
    faults::RunSession();
    EXPECT_GT(Count(GE_DRAW, nullptr), 0);
}

TEST(SettingsFault, BinaryGarbageKeepsEveryBuiltInValue) {
    ModuleHarness h;
    faults::WriteSky(h);
    h.WriteSettings(Garbage(64 * 1024, 0x9E3779B9u));
    ASSERT_TRUE(h.LoadAll());

    for (const Tunable& t : kTunables) EXPECT_EQ(TunableValue(h, t), t.builtIn) << t.global;
    EXPECT_EQ(h.CallCount("WriteBranch") + h.CallCount("WriteReturn"), 0);
    EXPECT_EQ(h.CallCount("WriteValue"), 19) << "every key written with its default";
    EXPECT_NE(h.ReadSettings().find("SkyboxFogType = 2\n"), std::string::npos);
    faults::RunSession();
    EXPECT_GT(Count(GE_DRAW, nullptr), 0);
}

// Names and values at the store's limits (63-character section and key names, 383-character
// values) and over them: names are cut in the entry, values cut in the entry's text, while reads
// hand the caller's own names to the service and give back the service's whole text.
struct Limit {
    size_t section, key, value;
};

void PrintTo(const Limit& l, std::ostream* os) { *os << l.section << "/" << l.key << "/" << l.value; }

class SettingsLimits : public ::testing::TestWithParam<Limit> {};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

TEST_P(SettingsLimits, NamesAndValuesAreCutToTheFields) {
    const Limit& l = GetParam();
    const std::string section = "S" + Repeat('s', l.section - 1);
    const std::string key = "K" + Repeat('k', l.key - 1);
    const std::string value = "7" + Repeat('v', l.value - 1);
    const std::string missing = "M" + Repeat('m', l.key - 1);
    ModuleHarness h;
    h.WriteSettings("[" + section + "]\n" + key + " = " + value + "\n");
    ASSERT_TRUE(h.LoadAll());
    Config* cfg = h.Global<Config*>("cfg");
    ASSERT_TRUE(cfg->ready);
    qrv_calls_clear();

    const char* text = sdk::GetString(cfg, key.c_str(), "d", section.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(strlen(text), l.value) << "the service's whole text";
    EXPECT_EQ(sdk::GetInt(cfg, key.c_str(), 1, section.c_str()), 7);
    auto reads = h.Calls("ReadValue");
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(std::string(reads[0]->str[1]), key.substr(0, 255)) << "the caller's key, not a copy";

    ConfigEntry* e = sdk::BindString(cfg, key.c_str(), "d", section.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->section), section.substr(0, 63));
    EXPECT_EQ(std::string(e->key), key.substr(0, 63));
    EXPECT_EQ(std::string(e->text), value.substr(0, 383));
    std::vector<char> copy(400, 'x');
    sdk::GetString(e, copy.data(), 384);
    EXPECT_EQ(std::string(copy.data()), value.substr(0, 383));

    // A key not in the file: its default is written under the entry's cut names.
    qrv_calls_clear();
    ConfigEntry* m = sdk::BindString(cfg, missing.c_str(), value.c_str(), section.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->text), value.substr(0, 383));
    EXPECT_EQ(std::string(m->defaultText), value.substr(0, 383));
    auto writes = h.Calls("WriteValue");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(std::string(writes[0]->str[0]), section.substr(0, 63));
    EXPECT_EQ(std::string(writes[0]->str[1]), missing.substr(0, 63));
    EXPECT_EQ(h.CallCount("SaveStore"), 1);
    sdk::SetString(m, Repeat('w', 5000).c_str());
    EXPECT_EQ(strlen(m->text), 383u);
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsLimits,
                         ::testing::Values(Limit{63, 63, 383}, Limit{64, 64, 384}, Limit{200, 300, 1000},
                                           Limit{1, 1, 100000}));

}  // namespace
