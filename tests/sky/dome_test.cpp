// The game-init hook: the game's stage first and its result unchanged, the 21 slot records, and
// the dome taken from the model file with a frame of its own; model files that give no dome.
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "dome_writer.h"
#include "rw_chunks.h"
#include "sky_test_util.h"

namespace {

// The value is 0x10026. Bit 0x40 is not in it, so when a loaded geometry shows that bit, it was
// set after the file was written.
const uint32_t kDomeFormat = 0x02 | 0x04 | 0x20 | (1u << 16);  // what the dome writer writes

// Offset of the geometry format word, which begins the geometry's struct.
size_t GeometryFormatAt(const std::vector<uint8_t>& b) {
    using namespace rwchunks;
    return Payload(b, {kClump, kGeometryList, kGeometry, kStruct});
}

// Events other than the game's own clouds routine and its parts.
std::vector<const GtasaEvent*> SkyEvents() {
    std::vector<const GtasaEvent*> events;
    // The filter works by exclusion: an event of a kind not named here counts as the sky's, so a
    // test that expects none also catches kinds it does not list.
    for (const GtasaEvent* e : ModuleHarness::Events())
        if (e->kind != GE_ROUTINE && e->kind != GE_CLOUD_PART) events.push_back(e);
    return events;
}

// Built from the range and not from a C string, so the zero bytes inside a model are kept.
std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A fixture that cannot be opened gives an empty string and no error, which is why callers assert
// that the result is not empty before they use it.
std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(CELESTROVA_FIXTURES_DIR) + "/rw/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The cast is unchecked: F has to match the signature that the mangled name spells out, and the
// caller tests the result for null before calling it.
template <class F>
F* GameFunction(const char* symbol) {
    return reinterpret_cast<F*>(qrv_game_symbol(symbol));
}

// SetUp puts the textures and the manifest in place but no model file. A test writes its model
// before it calls Init, because the game's stage reads it there; a test that writes none gets the
// missing-model case.
class SkyInitHook : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTextures(h, {"sky", "stars"});
        // Just slots 0 and 20 are named, so the 19 slots between them must come out with a null
        // texture.
        h.WriteFile(kManifest, "skytexs\n0, sky\n20, stars\nend\n");
    }

    // Loads the module and runs the game's third stage through its hook.
    uint32_t Init(void* arg = nullptr) {
        EXPECT_TRUE(h.LoadAll());
        // Cleared between loading and the stage, so the log starts with the stage itself. Tests
        // rely on this when they take the first event or count events.
        gtasa_events_clear();
        return gtasa_run_init3(arg);
    }

    void* Atomic() { return h.Global<void*>("pSkyAtomic"); }
    // A dome of the dome writer's, made at the game's init; null when none was made.
    void* MadeDome() {
        h.WriteDome(kDomeFile, 8, "sky");
        Init();
        return Atomic();
    }
    // The same, its bounding radius then set.
    void* DomeOfRadius(float radius) {
        void* atomic = MadeDome();
        // The radius is changed in the live atomic after init, so it has its effect on a later
        // frame and not on how the dome was taken.
        if (atomic != nullptr) memcpy(static_cast<uint8_t*>(atomic) + 0x28, &radius, sizeof radius);
        return atomic;
    }
    void* Frame() { return h.Global<void*>("pSkyFrame"); }

    // Follows the geometry pointer at 0x18 of the atomic, then reads the flags word at 0x08 of the
    // geometry. Neither pointer is tested, so both must be valid.
    uint32_t GeometryFlags(void* atomic) {
        void* geometry;
        memcpy(&geometry, static_cast<uint8_t*>(atomic) + 0x18, sizeof geometry);
        uint32_t flags;
        memcpy(&flags, static_cast<uint8_t*>(geometry) + 0x08, sizeof flags);
        return flags;
    }

    void* RenderCallBack(void* atomic) {
        void* callback;
        memcpy(&callback, static_cast<uint8_t*>(atomic) + 0x48, sizeof callback);
        return callback;
    }

    // The dome as the module must have taken it from the clump the game read.
    void ExpectDomeFrom(const GtasaEvent* clumpRead) {
        // A failed ASSERT in this helper returns from the helper alone; the calling test carries
        // on after it.
        void* atomic = Atomic();
        ASSERT_NE(nullptr, atomic);
        auto firstAtomic = GameFunction<void*(void*)>("_Z14GetFirstAtomicP7RpClump");
        ASSERT_NE(nullptr, firstAtomic);
        // The game's own function names the first atomic of the clump that was read. Comparing
        // addresses shows that the dome is that very atomic and not a copy.
        EXPECT_EQ(firstAtomic(reinterpret_cast<void*>(clumpRead->a)), atomic);
        EXPECT_EQ(qrv_game_symbol("_Z27AtomicDefaultRenderCallBackP8RpAtomic"), RenderCallBack(atomic));

        std::vector<const GtasaEvent*> created = EventsNamed(GE_FRAME, "create");
        std::vector<const GtasaEvent*> attached = EventsNamed(GE_FRAME, "setframe");
        std::vector<const GtasaEvent*> updated = EventsNamed(GE_FRAME, "update");
        // Exactly one event of each sort: a second frame, or a second attachment, would fail here
        // even if the final pointers were right.
        ASSERT_EQ(1u, created.size());
        ASSERT_EQ(1u, attached.size());
        ASSERT_EQ(1u, updated.size());
        EXPECT_EQ(reinterpret_cast<intptr_t>(Frame()), created[0]->a);
        EXPECT_EQ(created[0]->a, attached[0]->a);
        EXPECT_EQ(reinterpret_cast<intptr_t>(atomic), attached[0]->b);
        EXPECT_EQ(created[0]->a, updated[0]->a);
        // The sequence numbers run across event kinds, which lets the order be checked as one
        // chain: clump read, frame created, frame attached, frame updated, stream closed.
        EXPECT_LT(clumpRead->seq, created[0]->seq);
        EXPECT_LT(created[0]->seq, attached[0]->seq);
        EXPECT_LT(attached[0]->seq, updated[0]->seq);
        std::vector<const GtasaEvent*> closed = EventsNamed(GE_STREAM, "close");
        ASSERT_EQ(1u, closed.size());
        EXPECT_LT(updated[0]->seq, closed[0]->seq);

        float matrix[4][3];
        ASSERT_TRUE(gtasa_atomic_matrix(atomic, matrix)) << "the atomic has the new frame";
        const float identity[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        // The rows are three axes and a position, so identity means unturned and at the origin.
        // All 48 bytes are compared, which makes a negative zero count as a difference.
        EXPECT_EQ(0, memcmp(identity, matrix, sizeof matrix));
    }

    ModuleHarness h;
};

TEST_F(SkyInitHook, GameStageFirstAndItsResultUnchanged) {
    h.WriteDome(kDomeFile, 8, "sky");
    // The value fills all 32 bits with the top one set, so a hook that narrowed the result on its
    // way back would be noticed.
    gtasa_set_init3_result(0xC0FFEE42u);
    void* arg = reinterpret_cast<void*>(0x5EED1234);
    EXPECT_EQ(0xC0FFEE42u, Init(arg));

    std::vector<const GtasaEvent*> all = ModuleHarness::Events();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(GE_ROUTINE, all[0]->kind) << "the game's stage runs before anything of the sky";
    EXPECT_STREQ("Init3", all[0]->name);
    EXPECT_EQ(reinterpret_cast<intptr_t>(arg), all[0]->a);
    // The first event alone would not reveal a hook that runs the game's stage twice.
    EXPECT_EQ(1u, EventsNamed(GE_ROUTINE, "Init3").size());
}

TEST_F(SkyInitHook, MakesTwentyOneSlotsAndTheDome) {
    h.WriteDome(kDomeFile, 8, "sky");
    Init();

    const SlotTable& slots = h.Global<SlotTable>("aSkyboxes");
    // Slots sharing one record could still pass the checks on mark and rotation, so the addresses
    // are collected: the set reaches 21 only if no two are equal.
    std::set<const SkyboxSlot*> distinct;
    std::vector<const GtasaEvent*> lookups = EventsNamed(GE_TEXDB, "gettexture");
    ASSERT_EQ(2u, lookups.size());
    for (int i = 0; i < 21; i++) {
        ASSERT_NE(nullptr, slots[i]) << "slot " << i;
        distinct.insert(slots[i]);
        EXPECT_EQ(0, slots[i]->inUse) << "slot " << i;
        // Compared as bits: a rotation of negative zero would be 0x80000000 and fail.
        EXPECT_EQ(0u, Bits(slots[i]->rotation)) << "slot " << i;
        // The lookups are expected in manifest order, so the first result belongs to slot 0 and
        // the second to slot 20.
        const void* expected = i == 0 ? (const void*)lookups[0]->a : i == 20 ? (const void*)lookups[1]->a : nullptr;
        EXPECT_EQ(expected, slots[i]->texture) << "slot " << i;
    }
    EXPECT_EQ(21u, distinct.size()) << "one record per slot";

    std::vector<const GtasaEvent*> stream = ModuleHarness::Events(GE_STREAM);
    ASSERT_EQ(4u, stream.size());
    EXPECT_STREQ("open", stream[0]->name);
    EXPECT_STREQ("texdb/celestrova/skybox.dff", stream[0]->text);
    EXPECT_STREQ("findchunk", stream[1]->name);
    EXPECT_EQ((intptr_t)rwchunks::kClump, stream[1]->a);
    EXPECT_EQ(0, stream[1]->c) << "the chunk's length is not asked for";
    EXPECT_EQ(0, stream[1]->d) << "the chunk's version is not asked for";
    EXPECT_STREQ("clumpread", stream[2]->name);
    EXPECT_STREQ("close", stream[3]->name);
    EXPECT_EQ(stream[0]->a, stream[3]->a);
    EXPECT_EQ(0, stream[3]->b) << "closed with null data";
    EXPECT_LT(EventsNamed(GE_TEXDB, "unregister").back()->seq, stream[0]->seq) << "textures, then the dome";
    ExpectDomeFrom(stream[2]);
    // The module adds the modulate bit to what the file holds: 0x10026 | 0x40 = 0x10066.
    EXPECT_EQ(kDomeFormat | 0x40u, GeometryFlags(Atomic()));
}

TEST_F(SkyInitHook, ModelWithModulateFlagKeepsItsFlags) {
    std::vector<uint8_t> bytes = BuildDomeModel(8, "sky");
    size_t format = GeometryFormatAt(bytes);
    // Checked before the word is overwritten, so that a wrong offset stops the test instead of
    // damaging some other part of the model.
    ASSERT_EQ(kDomeFormat, Word(bytes, format));
    // The file now holds 0x10067. The extra bit 0x01 would be lost if the module stored a fixed
    // value instead of adding its bit.
    SetWord(bytes, format, kDomeFormat | 0x40u | 0x01u);
    h.WriteFile(kDomeFile, Text(bytes));
    Init();
    ASSERT_NE(nullptr, Atomic());
    EXPECT_EQ(kDomeFormat | 0x40u | 0x01u, GeometryFlags(Atomic()));
}

TEST_F(SkyInitHook, RealSphereFixtureIsTheDome) {
    std::string sphere = ReadFixture("sphere-textured.dff");
    ASSERT_FALSE(sphere.empty());
    h.WriteFile(kDomeFile, sphere);
    Init();
    ASSERT_EQ(1u, EventsNamed(GE_STREAM, "clumpread").size());
    ExpectDomeFrom(EventsNamed(GE_STREAM, "clumpread")[0]);
    EXPECT_EQ(0x10074u, GeometryFlags(Atomic())) << "already modulating: unchanged";

    // It draws: one frame at night under a black sky shows the stars and the weather on it.
    const int16_t black[6] = {0, 0, 0, 0, 0, 0};
    gtasa_set_colours(black);
    gtasa_set_day_night_balance(0.5f);
    gtasa_events_clear();
    gtasa_run_clouds();
    EXPECT_EQ(2u, EventsNamed(GE_DRAW, nullptr).size());
}

TEST_F(SkyInitHook, MultiAtomicFixtureGivesItsFirstAtomic) {
    std::string clump = ReadFixture("multi-atomic.dff");
    ASSERT_FALSE(clump.empty());
    h.WriteFile(kDomeFile, clump);
    Init();
    ASSERT_EQ(1u, EventsNamed(GE_STREAM, "clumpread").size());
    ExpectDomeFrom(EventsNamed(GE_STREAM, "clumpread")[0]);
}

// Model files that give no dome: both pointers stay null, the stream is closed if it was
// opened, the slots still get their textures and the game's result still comes back.
struct NoDomeCase {
    const char* name;
    enum { kMissing, kNoClump, kTruncated, kNoAtomics } model;
};

// GoogleTest finds this by name and prints the case's name in failure messages instead of the raw
// bytes of the struct.
void PrintTo(const NoDomeCase& c, std::ostream* os) { *os << c.name; }

class NoDome : public SkyInitHook, public ::testing::WithParamInterface<NoDomeCase> {};

TEST_P(NoDome, BothPointersStayNull) {
    std::vector<uint8_t> dome = BuildDomeModel(8, "sky");
    ASSERT_FALSE(dome.empty());
    switch (GetParam().model) {
    // Nothing is written, and the fixture made no model file either, so the open itself fails.
    case NoDomeCase::kMissing: break;
    case NoDomeCase::kNoClump: {
        // A lone texture chunk: the search for a clump runs off the end.
        std::vector<uint8_t> other(12, 0);
        // A chunk header is three words: type, size and version. The size at offset 4 stays 0, so
        // the next header would begin at offset 12, where the file ends.
        SetWord(other, 0, rwchunks::kTexture);
        SetWord(other, 8, 0x1803FFFF);
        h.WriteFile(kDomeFile, Text(other));
        break;
    }
    case NoDomeCase::kTruncated:
        // The clump's header survives the cut, so the chunk is found and the read is tried; it is
        // the read that then returns null.
        dome.resize(dome.size() / 2);
        h.WriteFile(kDomeFile, Text(dome));
        break;
    case NoDomeCase::kNoAtomics:
        ASSERT_EQ(rwchunks::kClump, Word(dome, 0));
        // Offset 24 is the 12-byte clump header plus the 12-byte header of its struct, which leads
        // to the struct's first word.
        ASSERT_EQ(1u, Word(dome, 24)) << "the clump struct's atomic count";
        SetWord(dome, 24, 0);
        h.WriteFile(kDomeFile, Text(dome));
        break;
    }
    gtasa_set_init3_result(77);
    EXPECT_EQ(77u, Init());

    EXPECT_EQ(nullptr, Atomic());
    EXPECT_EQ(nullptr, Frame());
    std::vector<const GtasaEvent*> opened = EventsNamed(GE_STREAM, "open");
    std::vector<const GtasaEvent*> closed = EventsNamed(GE_STREAM, "close");
    // The failed open is logged too, with a null stream, so one open is expected in every case.
    ASSERT_EQ(1u, opened.size());
    if (GetParam().model == NoDomeCase::kMissing) {
        EXPECT_EQ(0, opened[0]->a);
        EXPECT_TRUE(closed.empty()) << "nothing opened, nothing closed";
    } else {
        ASSERT_NE(0, opened[0]->a);
        ASSERT_EQ(1u, closed.size());
        EXPECT_EQ(opened[0]->a, closed[0]->a);
    }
    std::vector<const GtasaEvent*> read = EventsNamed(GE_STREAM, "clumpread");
    if (GetParam().model == NoDomeCase::kNoAtomics) {
        ASSERT_EQ(1u, read.size());
        EXPECT_NE(0, read[0]->a) << "the clump itself was read";
    }
    if (GetParam().model == NoDomeCase::kTruncated) {
        ASSERT_EQ(1u, read.size());
        EXPECT_EQ(0, read[0]->a);
    }
    if (GetParam().model == NoDomeCase::kNoClump) {
        EXPECT_TRUE(read.empty()) << "no clump found, none read";
    }
    EXPECT_TRUE(EventsNamed(GE_FRAME, "create").empty());
    EXPECT_TRUE(EventsNamed(GE_FRAME, "setframe").empty());

    const SlotTable& slots = h.Global<SlotTable>("aSkyboxes");
    ASSERT_NE(nullptr, slots[0]);
    EXPECT_NE(nullptr, slots[0]->texture);
    ASSERT_NE(nullptr, slots[20]);
    EXPECT_NE(nullptr, slots[20]->texture);

    // Without a dome the sky draws nothing and leaves the renderer alone; the clouds still draw.
    gtasa_set_day_night_balance(0.5f);
    // Cleared after init, so the empty lists below speak of this drawn frame alone.
    gtasa_events_clear();
    gtasa_run_clouds();
    EXPECT_EQ(1u, EventsNamed(GE_ROUTINE, "RenderClouds").size());
    EXPECT_TRUE(EventsNamed(GE_DRAW, nullptr).empty());
    EXPECT_TRUE(EventsNamed(GE_RENDER_STATE, nullptr).empty());
    EXPECT_TRUE(ModuleHarness::Events(GE_FRAME).empty());
}

const NoDomeCase kNoDomeCases[] = {
    {"ModelMissing", NoDomeCase::kMissing},
    {"NoClumpChunk", NoDomeCase::kNoClump},
    {"Truncated", NoDomeCase::kTruncated},
    {"ClumpWithoutAtomics", NoDomeCase::kNoAtomics},
};

INSTANTIATE_TEST_SUITE_P(Sky, NoDome, ::testing::ValuesIn(kNoDomeCases),
                         [](const ::testing::TestParamInfo<NoDomeCase>& info) { return info.param.name; });

// Sky calls before any dome: no slots yet, or a dome whose radius gives no scale.
TEST(SkyWithoutResources, NoSlotsYetDrawsNothing) {
    ModuleHarness h;
    // The game's third stage is not run here, so the hook has had no chance to make the slots or
    // the dome.
    ASSERT_TRUE(h.LoadAll());
    gtasa_set_day_night_balance(0.5f);
    gtasa_events_clear();
    gtasa_run_clouds();
    EXPECT_EQ(1u, EventsNamed(GE_ROUTINE, "RenderClouds").size());
    EXPECT_EQ(0u, SkyEvents().size()) << "nothing but the game's clouds";
}

class BadRadius : public SkyInitHook, public ::testing::WithParamInterface<float> {};

TEST_P(BadRadius, DrawsNothingAndSetsNoState) {
    ASSERT_NE(nullptr, DomeOfRadius(GetParam()));
    float fogBefore = h.Global<float>("fogDensity");
    gtasa_set_day_night_balance(0.5f);
    gtasa_events_clear();
    gtasa_run_clouds();
    EXPECT_EQ(0u, SkyEvents().size()) << "nothing but the game's clouds";
    EXPECT_EQ(1u, EventsNamed(GE_ROUTINE, "RenderClouds").size());
    EXPECT_FLOAT_BITS(fogBefore, h.Global<float>("fogDensity"));
    const SlotTable& slots = h.Global<SlotTable>("aSkyboxes");
    // The first drawn frame after init gives the slots new angles, so a rotation still at zero
    // shows that the frame stopped before the refresh.
    EXPECT_EQ(0u, Bits(slots[0]->rotation)) << "no state touched";
}

// NaN and infinity need cases of their own: a test for "not above 0" written as radius <= 0 is
// false for both and would let them through.
INSTANTIATE_TEST_SUITE_P(Sky, BadRadius,
                         ::testing::Values(0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN()));

// Any positive finite radius gives a scale: the smallest domes and the largest float are drawn.
class UsableRadius : public SkyInitHook, public ::testing::WithParamInterface<float> {};

TEST_P(UsableRadius, DrawsTheSky) {
    void* atomic = DomeOfRadius(GetParam());
    ASSERT_NE(nullptr, atomic);
    gtasa_events_clear();
    gtasa_run_clouds();
    // No night is set, so there is no stars pass and the single draw is the weather's.
    ASSERT_EQ(1u, EventsNamed(GE_DRAW, nullptr).size()) << "the weather of slot 0, by day";
    EXPECT_EQ(atomic, EventsNamed(GE_DRAW, nullptr)[0]->draw.atomic);
}

INSTANTIATE_TEST_SUITE_P(Sky, UsableRadius, ::testing::Values(0.05f, std::numeric_limits<float>::max()));

// Each pass writes the texture and opacity into the dome's first material: a geometry without
// one (no materials, or a null first entry) is no dome to draw.
struct FirstMaterialCase {
    const char* name;
    int32_t numMaterials;
    bool firstNull;
};

class NoFirstMaterial : public SkyInitHook, public ::testing::WithParamInterface<FirstMaterialCase> {};

TEST_P(NoFirstMaterial, DrawsNothingAndSetsNoState) {
    void* atomic = MadeDome();
    ASSERT_NE(nullptr, atomic);
    uint8_t* geometry;
    memcpy(&geometry, static_cast<uint8_t*>(atomic) + 0x18, sizeof geometry);
    void** materials;
    memcpy(&materials, geometry + 0x20, sizeof materials);
    memcpy(geometry + 0x24, &GetParam().numMaterials, sizeof(int32_t));
    if (GetParam().firstNull) materials[0] = nullptr;
    gtasa_events_clear();
    gtasa_run_clouds();
    EXPECT_EQ(0u, SkyEvents().size()) << "nothing but the game's clouds";
    EXPECT_EQ(1u, EventsNamed(GE_ROUTINE, "RenderClouds").size());
}

// Each row breaks one condition alone. With NoMaterials the array still holds its first entry and
// only the count is 0; with FirstMaterialNull the count is 1 and the entry is null.
INSTANTIATE_TEST_SUITE_P(Sky, NoFirstMaterial,
                         ::testing::Values(FirstMaterialCase{"NoMaterials", 0, false},
                                           FirstMaterialCase{"FirstMaterialNull", 1, true}),
                         [](const ::testing::TestParamInfo<FirstMaterialCase>& info) { return info.param.name; });

}  // namespace
