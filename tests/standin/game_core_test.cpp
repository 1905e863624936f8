// The stand-in game's core, where the module's tests lean on it: its symbol table, the layout of
// its data, the combine semantics of its frames, what a draw records, how branch and return
// patches silence its cloud drawing, and how its hook slots chain.
#include <dlfcn.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_bindings.h"

#include "game/engine.h"
#include "standin/gtasa.h"

namespace {

class GameCore : public ::testing::Test {
protected:
    void SetUp() override { gtasa_reset(); }
};

void* game_handle() {
    // Opened on the first call and kept for the whole run; a failed open is kept as null too and
    // is not tried again. For a library that is already loaded, dlopen hands back the same image,
    // so the lookups see the data the gtasa_ calls change.
    static void* handle = dlopen("libGTASA.so", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// Null means either that the library did not open or that it lacks the symbol, so the symbol test
// checks the handle before it looks up names.
void* game_symbol(const char* name) { return game_handle() ? dlsym(game_handle(), name) : nullptr; }

std::vector<std::string> events_named(int kind) {
    std::vector<std::string> names;
    // The search starts at the given index and takes a null name as any name; a negative result
    // ends the walk. Going on from i + 1 steps past the event just found. The names are copied
    // into strings, so a list stays valid after the log is cleared.
    for (int i = gtasa_event_find(0, kind, nullptr); i >= 0; i = gtasa_event_find(i + 1, kind, nullptr))
        names.push_back(gtasa_event_get(i)->name);
    return names;
}

TEST_F(GameCore, ResolvesEverySymbolTheModuleLooksUp) {
    static const char* const cloudFunctions[] = {
        "_ZN7CClouds22VolumetricCloudsRenderEv",
        "_ZN7CClouds22RenderBottomFromHeightEv",
    };
    ASSERT_NE(game_handle(), nullptr) << dlerror();
    // Walks the binding table itself, so a symbol added there is checked without a change here;
    // the two cloud functions are listed by hand above.
    for (const Binding& binding : kGameBindings) EXPECT_NE(game_symbol(binding.symbol), nullptr) << binding.symbol;
    for (const char* name : cloudFunctions) EXPECT_NE(game_symbol(name), nullptr) << name;
}

// The values a test sets are where the module reads them: by symbol, at the game's offsets and
// widths.
TEST_F(GameCore, DataLiesAtTheModulesOffsetsAndWidths) {
    // The weather values differ from each other, so two swapped fields would show, and 65535 reads
    // back only from a full unsigned 16-bit field.
    gtasa_set_weather(21, 65535, 20, 0.25f);
    gtasa_set_weather_region(4);
    gtasa_set_timer(0.5f, 2.0f);
    gtasa_set_month(11);
    // Negative values and values beyond a byte, up to the largest int16_t, so a narrower or
    // unsigned field would fail the comparison below.
    const int16_t colours[6] = {-1, 2, 300, -400, 5, 32767};
    gtasa_set_colours(colours);
    gtasa_set_sun_height(0.125f);
    gtasa_set_cheat(19, 1);
    gtasa_set_far_clip(800.0f);
    gtasa_set_camera_gate(161.0f);

    auto u16 = [](const char* s) { return *(const uint16_t*)game_symbol(s); };
    auto f32 = [](const char* s) { return *(const float*)game_symbol(s); };
    EXPECT_EQ(u16("_ZN8CWeather14OldWeatherTypeE"), 21);
    EXPECT_EQ(u16("_ZN8CWeather14NewWeatherTypeE"), 65535);
    EXPECT_EQ(u16("_ZN8CWeather17ForcedWeatherTypeE"), 20);
    EXPECT_EQ(u16("_ZN8CWeather13WeatherRegionE"), 4);
    EXPECT_EQ(f32("_ZN8CWeather18InterpolationValueE"), 0.25f);
    EXPECT_EQ(f32("_ZN6CTimer12ms_fTimeStepE"), 0.5f);
    EXPECT_EQ(f32("_ZN6CTimer13ms_fTimeScaleE"), 2.0f);
    EXPECT_EQ(*(const uint8_t*)game_symbol("_ZN6CClock19ms_nGameClockMonthsE"), 11);

    const uint8_t* set = (const uint8_t*)game_symbol("_ZN10CTimeCycle16m_CurrentColoursE");
    // Six signed 16-bit values in a row: C1 at 0x24, C2 at 0x26, up to C6 at 0x2E.
    for (int i = 0; i < 6; i++) EXPECT_EQ(*(const int16_t*)(set + 0x24 + 2 * i), colours[i]) << "C" << i + 1;

    int32_t index = *(const int32_t*)game_symbol("_ZN10CTimeCycle20m_CurrentStoredValueE");
    // The index must not be 0, or a reader that ignored it and took the first vector would still
    // get the right height. With an index of 1, for example, the height is float 1 * 3 + 2 = 5,
    // and float 2 must hold something else.
    EXPECT_NE(index, 0);
    const float* sun = (const float*)game_symbol("_ZN10CTimeCycle13m_VectorToSunE");
    EXPECT_EQ(sun[index * 3 + 2], 0.125f);
    EXPECT_NE(sun[2], 0.125f);

    const uint8_t* cheats = (const uint8_t*)game_symbol("_ZN6CCheat15m_aCheatsActiveE");
    EXPECT_EQ(cheats[19], 1);
    // The neighbour stays 0: setting a cheat changes its own byte and not the one before it.
    EXPECT_EQ(cheats[18], 0);

    const uint8_t* camera = (const uint8_t*)game_symbol("TheCamera");
    // The far clip is one pointer away, in the object the camera points to at 0x8D8, while the
    // gate is in the camera itself.
    const uint8_t* rwCamera = *(uint8_t* const*)(camera + 0x8D8);
    EXPECT_EQ(*(const float*)(rwCamera + 0x84), 800.0f);
    EXPECT_EQ(*(const float*)(camera + 0xB84), 161.0f);

    gtasa_set_camera_position(10.0f, -20.0f, 30.0f, 1);
    const uint8_t* matrix = *(uint8_t* const*)(camera + 0x14);
    ASSERT_NE(matrix, nullptr);
    const float* pos = (const float*)(matrix + 0x30);
    const float* placement = (const float*)(camera + 0x04);
    EXPECT_EQ(pos[0], 10.0f);
    EXPECT_EQ(pos[1], -20.0f);
    EXPECT_EQ(pos[2], 30.0f);
    // With a matrix present the placement holds another position on purpose, so code that reads
    // the placement without first testing the matrix pointer gets a wrong answer here.
    EXPECT_NE(placement[0], 10.0f);

    // A last argument of 0 takes the matrix away: its pointer becomes null and the position is in
    // the placement instead.
    gtasa_set_camera_position(1.0f, 2.0f, 3.0f, 0);
    EXPECT_EQ(*(uint8_t* const*)(camera + 0x14), nullptr);
    EXPECT_EQ(placement[0], 1.0f);
    EXPECT_EQ(placement[1], 2.0f);
    EXPECT_EQ(placement[2], 3.0f);
}

// Points are row vectors: rows 0 to 2 say where the axes go and row 3 is the translation, so (1,
// 0, 0) comes out as row 0 plus row 3.
RwV3d transform(const float m[4][3], RwV3d p) {
    return RwV3d{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                 p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                 p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// The sky's pass: translate to the camera (replace), scale (preconcat), turn about Z (preconcat):
// a dome point p is drawn at c + S(R(p)).
TEST_F(GameCore, FrameCombinesPutTheLastPreconcatFirst) {
    struct Case {
        float angle;
        RwV3d axis, p, expected;
    } cases[] = {
        // R turns (1, 2, 3) to (-2, 1, 3); S gives (-4, 3, 15); plus c.
        {90.0f, {0, 0, 1}, {1, 2, 3}, {100 - 4, -50 + 3, 7 + 15}},
        // The axis is normalised: a long Z axis turns the same way.
        {90.0f, {0, 0, 5}, {1, 0, 0}, {100, -50 + 3, 7}},
        // -90 (and 270) turn X to -Y.
        {-90.0f, {0, 0, 1}, {1, 0, 0}, {100, -50 - 3, 7}},
        {270.0f, {0, 0, 1}, {1, 0, 0}, {100, -50 - 3, 7}},
        {0.0f, {0, 0, 1}, {1, 1, 1}, {100 + 2, -50 + 3, 7 + 5}},
        // 30 degrees: (cos 30, sin 30) * (2, 3).
        {30.0f, {0, 0, 1}, {1, 0, 0}, {100 + 2 * 0.8660254f, -50 + 3 * 0.5f, 7}},
    };
    RwFrame* frame = RwFrameCreate();
    RpAtomic atomic;
    memset(&atomic, 0, sizeof atomic);
    RpAtomicSetFrame(&atomic, frame);
    // The three scales differ so that a wrong order shows: scaling (1, 2, 3) before a 90 degree
    // turn would give (-6, 2, 15) instead of (-4, 3, 15).
    const RwV3d c{100, -50, 7}, s{2, 3, 5};
    for (const Case& k : cases) {
        // Whatever the frame held before is replaced by the first translate.
        RwV3d junk{9, 9, 9};
        RwFrameScale(frame, &junk, rwCOMBINEPRECONCAT);
        RwFrameTranslate(frame, &c, rwCOMBINEREPLACE);
        RwFrameScale(frame, &s, rwCOMBINEPRECONCAT);
        RwFrameRotate(frame, &k.axis, k.angle, rwCOMBINEPRECONCAT);
        // The matrix read below is the updated one, so without this call it would miss the
        // combines just made.
        RwFrameUpdateObjects(frame);
        float m[4][3];
        ASSERT_TRUE(gtasa_atomic_matrix(&atomic, m));
        RwV3d got = transform(m, k.p);
        // The turn goes through single-precision sines and cosines, and near 100 neighbouring
        // floats are about 0.0000076 apart, so the results are compared within a small tolerance
        // rather than exactly.
        EXPECT_NEAR(got.x, k.expected.x, 1e-4f) << "angle " << k.angle;
        EXPECT_NEAR(got.y, k.expected.y, 1e-4f) << "angle " << k.angle;
        EXPECT_NEAR(got.z, k.expected.z, 1e-4f) << "angle " << k.angle;
    }
}

// What is drawn is the world matrix, which only an update brings up to date.
TEST_F(GameCore, DrawsUseTheMatrixOfTheLastUpdate) {
    RwFrame* frame = RwFrameCreate();
    RpAtomic atomic;
    memset(&atomic, 0, sizeof atomic);
    RpAtomicSetFrame(&atomic, frame);
    RwV3d a{1, 2, 3}, b{4, 5, 6};
    RwFrameTranslate(frame, &a, rwCOMBINEREPLACE);
    RwFrameUpdateObjects(frame);
    // Changes the frame but not yet its world matrix, so the draw that follows must still show a
    // alone.
    RwFrameTranslate(frame, &b, rwCOMBINEPRECONCAT);
    CVisibilityPlugins::RenderAtomicWithAlpha(&atomic, 7);
    RwFrameUpdateObjects(frame);
    CVisibilityPlugins::RenderAtomicWithAlpha(&atomic, 8);

    int first = gtasa_event_find(0, GE_DRAW, nullptr);
    int second = gtasa_event_find(first + 1, GE_DRAW, nullptr);
    // If nothing was drawn, first is -1, the second search starts again at 0 and fails as well, so
    // this one check covers both draws.
    ASSERT_GE(second, 0);
    const float* p1 = gtasa_event_get(first)->draw.matrix[3];
    const float* p2 = gtasa_event_get(second)->draw.matrix[3];
    EXPECT_EQ(p1[0], 1.0f);
    EXPECT_EQ(p1[2], 3.0f);
    // After the second update the translations add up: 1 + 4, 2 + 5 and 3 + 6.
    EXPECT_EQ(p2[0], 5.0f);
    EXPECT_EQ(p2[1], 7.0f);
    EXPECT_EQ(p2[2], 9.0f);
}

// The callback is a plain function pointer and cannot carry state, so the count lives here and the
// test sets it to 0 before drawing.
int callbackRuns;
RpAtomic* counting_callback(RpAtomic* atomic) {
    callbackRuns++;
    return atomic;
}

// A draw keeps the material, lighting and render states of its moment, reads the fog density
// through the pointer as it stands then, and goes through the atomic's render callback.
TEST_F(GameCore, DrawRecordsWhatWasInForceAtThatMoment) {
    RwTexture texture;
    memset(&texture, 0, sizeof texture);
    strcpy(texture.name, "skyclear");
    RpMaterial material;
    memset(&material, 0, sizeof material);
    material.texture = &texture;
    material.color = RwRGBA{255, 255, 255, 77};
    // The draw finds its texture and alpha by way of atomic, geometry, material list and material,
    // so each link has to be filled in by hand.
    RpMaterial* materials[1] = {&material};
    RpGeometry geometry;
    memset(&geometry, 0, sizeof geometry);
    geometry.materials = materials;
    geometry.numMaterials = 1;
    RpAtomic atomic;
    memset(&atomic, 0, sizeof atomic);
    atomic.geometry = &geometry;
    atomic.renderCallBack = counting_callback;
    RpAtomicSetFrame(&atomic, RwFrameCreate());
    callbackRuns = 0;

    float density = 0.01f;
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, (void*)1);
    RwRenderStateSet(rwRENDERSTATEFOGENABLE, (void*)1);
    RwRenderStateSet(rwRENDERSTATEFOGTYPE, (void*)2);
    // Passes the address of the density, not its value, so the variable must outlive the draws and
    // the last check of this test. The change on the next line must reach the draw without another
    // call.
    RwRenderStateSet(rwRENDERSTATEFOGDENSITY, &density);
    density = 0.02f;
    RwRGBAReal sky{0.5f, 0.25f, 0.125f, 1.0f};
    SetAmbientColours(&sky);
    sky.red = 0.0f;  // read at the call, not at the draw
    DeActivateDirectional();
    CVisibilityPlugins::RenderAtomicWithAlpha(&atomic, 200);
    SetFullAmbient();
    // The second draw must record no texture and an empty name, while the first draw's record
    // keeps the name it had.
    material.texture = nullptr;
    CVisibilityPlugins::RenderAtomicWithAlpha(&atomic, 0);

    // The density was the fourth state set, hence four searches. Its event keeps the 0.01 in force
    // when it was set, whereas the draw further down has 0.02.
    int state = gtasa_event_find(0, GE_RENDER_STATE, nullptr);
    state = gtasa_event_find(state + 1, GE_RENDER_STATE, nullptr);
    state = gtasa_event_find(state + 1, GE_RENDER_STATE, nullptr);
    state = gtasa_event_find(state + 1, GE_RENDER_STATE, nullptr);
    ASSERT_GE(state, 0);
    EXPECT_EQ(gtasa_event_get(state)->a, 17);
    EXPECT_EQ(gtasa_event_get(state)->f, 0.01f);

    int first = gtasa_event_find(0, GE_DRAW, nullptr);
    int second = gtasa_event_find(first + 1, GE_DRAW, nullptr);
    ASSERT_GE(second, 0);
    const GtasaDraw& d = gtasa_event_get(first)->draw;
    EXPECT_EQ(d.atomic, &atomic);
    EXPECT_EQ(d.texture, &texture);
    EXPECT_STREQ(d.textureName, "skyclear");
    EXPECT_EQ(d.materialAlpha, 77);
    EXPECT_EQ(d.alpha, 200);
    EXPECT_EQ(d.fullAmbient, 0);
    EXPECT_EQ(d.ambient[0], 0.5f);
    EXPECT_EQ(d.ambient[2], 0.125f);
    EXPECT_EQ(d.directionalOff, 1);
    EXPECT_EQ(d.vertexAlpha, 1);
    EXPECT_EQ(d.fogEnable, 1);
    EXPECT_EQ(d.fogType, 2);
    EXPECT_EQ(d.fogDensityPtr, &density);
    EXPECT_EQ(d.fogDensity, 0.02f);

    const GtasaDraw& e = gtasa_event_get(second)->draw;
    EXPECT_EQ(e.texture, nullptr);
    EXPECT_STREQ(e.textureName, "");
    EXPECT_EQ(e.fullAmbient, 1);
    EXPECT_EQ(e.directionalOff, 0);  // switched off for one draw only
    EXPECT_EQ(callbackRuns, 2);

    RwRenderStateSet(rwRENDERSTATEFOGENABLE, (void*)0);
    EXPECT_EQ(gtasa_render_state(rwRENDERSTATEFOGENABLE), 0);
    // Reads through the same pointer once more, now outside a draw and with fog switched off.
    EXPECT_EQ(gtasa_render_fog_density(), 0.02f);
}

// Clearing the log first leaves only this frame's parts in the list. Patches are not in the log,
// so they stay in force from one call to the next.
std::vector<std::string> cloud_parts_of_one_frame() {
    gtasa_events_clear();
    gtasa_run_clouds();
    return events_named(GE_CLOUD_PART);
}

using Parts = std::vector<std::string>;

// The two patches the module makes, as it makes them: Thumb addresses from the image base.
TEST_F(GameCore, BranchesSkipExactlyThePartsTheyJumpOver) {
    const uintptr_t base = gtasa_code_base();
    EXPECT_EQ(base % 4096, 0u);
    EXPECT_EQ(cloud_parts_of_one_frame(), (Parts{"sun", "stars", "moon", "horizon", "rainbow", "clouds"}));

    // The odd addresses carry the Thumb bit: the branch sits at 0x59F338 and goes to 0x59F40A,
    // which jumps over the horizon.
    EXPECT_EQ(gtasa_write_branch(base + 0x59F339, base + 0x59F40B), 1);
    EXPECT_EQ(cloud_parts_of_one_frame(), (Parts{"sun", "stars", "moon", "rainbow", "clouds"}));

    EXPECT_EQ(gtasa_write_branch(base + 0x59F003, base + 0x59F20B), 1);
    // The horizon is still missing because the first branch stays in place; this one takes out the
    // stars as well.
    EXPECT_EQ(cloud_parts_of_one_frame(), (Parts{"sun", "moon", "rainbow", "clouds"}));
    EXPECT_GE(gtasa_event_find(0, GE_ROUTINE, "RenderClouds"), 0);

    // A branch from the middle of a part lets that part start and skips the rest up to the target.
    EXPECT_EQ(gtasa_write_branch(base + 0x59EF41, base + 0x59F4E1), 1);
    // The earlier two branches lie inside the stretch now jumped over, so they no longer matter;
    // the moon and the rainbow go with it.
    EXPECT_EQ(cloud_parts_of_one_frame(), (Parts{"sun", "clouds"}));

    // Sources just before the image and past its end are refused with 0, and the unchanged frame
    // below shows that nothing was written.
    EXPECT_EQ(gtasa_write_branch(base - 2, base + 0x59F20B), 0);
    EXPECT_EQ(gtasa_write_branch(base + GAME_IMAGE_SIZE + 1, base), 0);
    EXPECT_EQ(cloud_parts_of_one_frame(), (Parts{"sun", "clouds"}));
}

// A return patch, given the address as the symbol resolves, silences only its own function.
TEST_F(GameCore, ReturnPatchSilencesOneCloudFunction) {
    auto routines = [] {
        gtasa_events_clear();
        gtasa_run_frame();
        return events_named(GE_ROUTINE);
    };
    EXPECT_EQ(routines(), (Parts{"RenderClouds", "VolumetricCloudsRender", "RenderBottomFromHeight"}));

    EXPECT_EQ(gtasa_write_return((uintptr_t)game_symbol("_ZN7CClouds22RenderBottomFromHeightEv")), 1);
    EXPECT_EQ(routines(), (Parts{"RenderClouds", "VolumetricCloudsRender"}));

    // Neither a function outside the cloud drawing nor a hook slot can be given a return patch;
    // both are refused and the frame stays as it was.
    EXPECT_EQ(gtasa_write_return((uintptr_t)game_symbol("_Z14SetFullAmbientv")), 0);
    EXPECT_EQ(gtasa_write_return(gtasa_code_base() + GAME_SLOT_CLOUDS), 0);
    EXPECT_EQ(routines(), (Parts{"RenderClouds", "VolumetricCloudsRender"}));

    EXPECT_EQ(gtasa_write_return((uintptr_t)game_symbol("_ZN7CClouds22VolumetricCloudsRenderEv")), 1);
    EXPECT_EQ(routines(), (Parts{"RenderClouds"}));
}

std::vector<std::string> calls;
// Each hook needs a pointer of its own. Installing the second hook stores the first one as the
// routine to go on to; in a shared pointer that would make the first hook call itself without end.
void (*cloudsBeforeFirst)();
void (*cloudsBeforeSecond)();
void first_clouds_hook() {
    calls.push_back("first");
    cloudsBeforeFirst();
}
void second_clouds_hook() {
    calls.push_back("second");
    cloudsBeforeSecond();
}
uint32_t (*passTimeBefore)(uint32_t);
uint32_t pass_time_hook(uint32_t amount) {
    calls.push_back("pass " + std::to_string(amount));
    // Changes both the argument and the result, so the test can see each pass through the hook: 5
    // reaches the game as 10, and its 40 comes back as 41.
    return passTimeBefore(amount * 2) + 1;
}
uint32_t (*init3Before)(void*);
uint32_t init3_hook(void* arg) {
    calls.push_back("init3");
    return init3Before(arg);
}

// A second hook over the same routine runs first and reaches the first one, which reaches the
// game's own routine; arguments and results go through the chain.
TEST_F(GameCore, HooksChainAndTheGamesRoutineStillRuns) {
    const uintptr_t base = gtasa_code_base();
    // The list belongs to this test file, not to the game, so the fixture's reset does not empty
    // it.
    calls.clear();
    EXPECT_EQ(gtasa_install_hook(base + 0x672FFC, (void*)&first_clouds_hook, (void**)&cloudsBeforeFirst), 1);
    EXPECT_EQ(gtasa_install_hook(base + 0x672FFC, (void*)&second_clouds_hook, (void**)&cloudsBeforeSecond), 1);
    EXPECT_EQ(gtasa_install_hook(base + 0x66F620, (void*)&pass_time_hook, (void**)&passTimeBefore), 1);
    EXPECT_EQ(gtasa_install_hook(base + 0x6742F0, (void*)&init3_hook, (void**)&init3Before), 1);
    void* untouched = nullptr;
    // An address four bytes before the clouds slot and one among the cloud code are not slots: the
    // install returns 0 and leaves the caller's pointer alone.
    EXPECT_EQ(gtasa_install_hook(base + 0x672FF8, (void*)&first_clouds_hook, &untouched), 0);
    EXPECT_EQ(gtasa_install_hook(base + 0x59EF00, (void*)&first_clouds_hook, &untouched), 0);
    EXPECT_EQ(untouched, nullptr);

    gtasa_events_clear();
    gtasa_set_pass_time_result(40);
    gtasa_set_init3_result(7);
    int arg = 0;
    gtasa_run_frame();
    EXPECT_EQ(gtasa_run_pass_time(5), 41u);
    EXPECT_EQ(gtasa_run_init3(&arg), 7u);

    EXPECT_EQ(calls, (std::vector<std::string>{"second", "first", "pass 5", "init3"}));
    // RenderClouds appears once although two hooks sit over it, since the chain ends in a single
    // call of the game's routine.
    EXPECT_EQ(events_named(GE_ROUTINE),
              (Parts{"RenderClouds", "VolumetricCloudsRender", "RenderBottomFromHeight", "PassTime", "Init3"}));
    EXPECT_EQ(gtasa_event_get(gtasa_event_find(0, GE_ROUTINE, "PassTime"))->a, 10);
    EXPECT_EQ(gtasa_event_get(gtasa_event_find(0, GE_ROUTINE, "Init3"))->a, (intptr_t)&arg);
    // Hooking leaves the drawing whole: the six parts of an unpatched frame are there.
    EXPECT_EQ(events_named(GE_CLOUD_PART).size(), 6u);
}

}  // namespace
