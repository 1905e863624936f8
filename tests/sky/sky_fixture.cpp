// The sky fixture's frame run and its check against the model.
#include "sky_fixture.h"

#include <math.h>

const char kSkyManifest[] =
    "skytexs\n0, sunny\n1, clouds\n2, clouds\n3, storm\n8, rain\n14, clouds\n16, rain\n20, stars\nend\n";

void SkyFixture::SetUp() {
    WriteTextures(h, {"sunny", "clouds", "storm", "rain", "stars"});
    h.WriteFile(kManifest, kSkyManifest);
    h.WriteDome(kDomeFile, 16, "sunny");
    // A fatal failure leaves SetUp at once, and Google Test then skips the test body, so no case
    // touches the globals of a module that did not load.
    ASSERT_TRUE(h.LoadAll());
    game.Apply();
    SetClock((time_t)now);
    gtasa_run_init3(nullptr);
    // Radius reads through this pointer without a null test, so a missing atomic has to stop the
    // case here.
    ASSERT_NE(nullptr, h.Global<void*>("pSkyAtomic"));
    ASSERT_NE(nullptr, h.Global<void*>("pSkyFrame"));
}

SkyState SkyFixture::ReadState() {
    SkyState s;
    s.increaseRot = h.Global<float>("increaseRot");
    s.fogDensity = h.Global<float>("fogDensity");
    s.inCityFactor = h.Global<float>("inCityFactor");
    const SlotTable& slots = h.Global<SlotTable>("aSkyboxes");
    // Each of the 21 entries is a pointer followed without a null test, so the table must be
    // filled before a read.
    for (int i = 0; i < 21; i++) {
        s.inUse[i] = slots[i]->inUse != 0;
        s.texture[i] = slots[i]->texture;
        s.rotation[i] = slots[i]->rotation;
    }
    return s;
}

void SkyFixture::WriteState(const SkyState& s) {
    h.Global<float>("increaseRot") = s.increaseRot;
    h.Global<float>("fogDensity") = s.fogDensity;
    h.Global<float>("inCityFactor") = s.inCityFactor;
    SlotTable& slots = h.Global<SlotTable>("aSkyboxes");
    for (int i = 0; i < 21; i++) {
        // Marks are normalised on the way through: a byte of 5 reads as true and is written back
        // as 1.
        slots[i]->inUse = s.inUse[i] ? 1 : 0;
        slots[i]->texture = s.texture[i];
        slots[i]->rotation = s.rotation[i];
    }
}

// Read afresh for each frame, so a case may change a tunable between frames and the model follows.
Tunables SkyFixture::ReadTunables() {
    Tunables t;
    t.drawAfter = h.Global<uint8_t>("skyboxDrawAfter") != 0;
    t.fogType = h.Global<int32_t>("skyboxFogType");
    t.fogDensityDefault = h.Global<float>("fogDensityDefault");
    t.gameDefaultFogDensity = h.Global<float>("gameDefaultFogDensity");
    t.sizeXY = h.Global<float>("skyboxSizeXY");
    t.sizeZ = h.Global<float>("skyboxSizeZ");
    t.starsCityAlphaRemove = h.Global<float>("starsCityAlphaRemove");
    t.windAffects = h.Global<uint8_t>("windStrengthAffectsRotation") != 0;
    t.windRotScale = h.Global<float>("windRotScale");
    t.cloudsRotationSpeed = h.Global<float>("cloudsRotationSpeed");
    t.starsRotationSpeed = h.Global<float>("starsRotationSpeed");
    t.multBrightness = h.Global<float>("cloudsMultBrightness");
    t.nightDarkLimit = h.Global<float>("cloudsNightDarkLimit");
    t.minBrightness = h.Global<float>("cloudsMinBrightness");
    t.multSunrise = h.Global<float>("cloudsMultSunrise");
    t.cityOrange = h.Global<float>("cloudsCityOrange");
    return t;
}

float SkyFixture::Radius() {
    float radius;
    // Copies the float's bytes at offset 0x28 of the atomic, which avoids reading raw memory
    // through a float pointer of the wrong type.
    memcpy(&radius, static_cast<uint8_t*>(h.Global<void*>("pSkyAtomic")) + 0x28, sizeof radius);
    return radius;
}

ModelFrame SkyFixture::Frame() {
    // Applied on every call, so a case only edits `game` or `now` and calls Frame again.
    game.Apply();
    SetClock((time_t)now);
    SkyState before = ReadState();
    Tunables t = ReadTunables();
    // The prediction needs the state from before the hook, which overwrites the same globals.
    ModelFrame m = ModelSkyFrame(before, game, t, Radius(), now);
    gtasa_events_clear();
    gtasa_run_clouds();
    // A fatal assertion inside CheckFrame leaves only that function, so the model's frame is still
    // returned.
    CheckFrame(m, t);
    return m;
}

namespace {

void ExpectVector(const float expected[3], const float actual[3], const char* what) {
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_BITS(expected[k], actual[k]) << what << "[" << k << "]";
}

// The matrix the game must see: turned about Z by the angle, scaled, placed at the camera.
void ExpectDrawMatrix(const float m[4][3], const float scale[3], float degrees, const float camera[3]) {
    double r = (double)degrees * (3.14159265358979323846 / 180.0);
    double c = cos(r), s = sin(r);
    // The scale goes by column, because the rotation is preconcatenated after the scale and so
    // acts on a vertex first. With scale (2, 3, 4) at 90 degrees the rows are (0, 3, 0), (-2, 0,
    // 0) and (0, 0, 4), then the camera.
    const double expected[4][3] = {{c * scale[0], s * scale[1], 0.0},
                                   {-s * scale[0], c * scale[1], 0.0},
                                   {0.0, 0.0, scale[2]},
                                   {camera[0], camera[1], camera[2]}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(expected[i][j], m[i][j], 1e-5 * (1.0 + fabs(expected[i][j])))
                << "matrix row " << i << " column " << j << " at " << degrees << " degrees";
}

}  // namespace

void SkyFixture::CheckFrame(const ModelFrame& m, const Tunables& t) {
    SkyState s = ReadState();
    EXPECT_FLOAT_BITS(m.after.increaseRot, s.increaseRot);
    EXPECT_FLOAT_BITS(m.after.fogDensity, s.fogDensity);
    EXPECT_FLOAT_BITS(m.after.inCityFactor, s.inCityFactor);
    for (int i = 0; i < 21; i++) {
        EXPECT_EQ(m.after.inUse[i], s.inUse[i]) << "mark of slot " << i;
        EXPECT_FLOAT_BITS(m.after.rotation[i], s.rotation[i]) << "rotation of slot " << i;
    }
    ExpectVector(m.oldScale, &h.Global<float[3]>("oldSkyboxScale")[0], "oldSkyboxScale");
    ExpectVector(m.newScale, &h.Global<float[3]>("newSkyboxScale")[0], "newSkyboxScale");
    ExpectVector(m.starsScale, &h.Global<float[3]>("starsSkyboxScale")[0], "starsSkyboxScale");
    const float* colour = h.Global<float[4]>("vecSkyColor");
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_BITS(m.colour[k], colour[k]) << "vecSkyColor[" << k << "]";
    const float* zAxis = h.Global<float[3]>("ZAxis");
    EXPECT_TRUE(zAxis[0] == 0.0f && zAxis[1] == 0.0f && zAxis[2] == 1.0f) << "ZAxis never changes";

    // The sky's events, the game's clouds apart.
    std::vector<const GtasaEvent*> sky;
    const GtasaEvent* clouds = nullptr;
    // Splits the log: RenderClouds is kept apart, other routines and cloud parts are dropped, and
    // the rest stay in order for the index arithmetic below.
    for (const GtasaEvent* e : ModuleHarness::Events()) {
        if (e->kind == GE_ROUTINE && strcmp(e->name, "RenderClouds") == 0) {
            EXPECT_EQ(nullptr, clouds) << "the game's clouds run once per call";
            clouds = e;
        } else if (e->kind != GE_CLOUD_PART && e->kind != GE_ROUTINE) {
            sky.push_back(e);
        }
    }
    ASSERT_NE(nullptr, clouds) << "the game's clouds did not run";
    // front and back below need at least one event.
    ASSERT_FALSE(sky.empty());
    if (t.drawAfter)
        EXPECT_LT(clouds->seq, sky.front()->seq) << "the sky after the game's clouds";
    else
        EXPECT_GT(clouds->seq, sky.back()->seq) << "the sky before the game's clouds";

    const void* fogPointer = &h.Global<float>("fogDensity");
    const void* gamePointer = &h.Global<float>("gameDefaultFogDensity");
    const void* frame = h.Global<void*>("pSkyFrame");
    const void* atomic = h.Global<void*>("pSkyAtomic");
    // The first four states come before the passes and the last three after them. State 17 takes
    // the address of a density, so pointers are compared here.
    const intptr_t states[7][2] = {
        {12, 1}, {14, 1}, {16, t.fogType}, {17, (intptr_t)fogPointer}, {17, (intptr_t)gamePointer}, {16, 1}, {14, 0}};
    const size_t passLength = 7;  // translate, scale, rotate, update, lighting, directional off, draw
    // Fatal, because the indexing below relies on this count. Two draws need 7 + 14 = 21 events:
    // passes at 4 to 17, closing states at 18 to 20.
    ASSERT_EQ(7 + passLength * m.draws.size(), sky.size()) << "render states and passes";
    for (int i = 0; i < 7; i++) {
        // With 21 events, i = 4 picks 21 - 7 + 4 = 18, the first closing state.
        const GtasaEvent* e = sky[i < 4 ? i : sky.size() - 7 + i];
        EXPECT_EQ(GE_RENDER_STATE, e->kind) << "render state " << i;
        EXPECT_EQ(states[i][0], e->a) << "render state " << i;
        EXPECT_EQ(states[i][1], e->b) << "render state " << i;
    }

    const float camera[3] = {game.camera[0], game.camera[1], game.camera[2]};
    const float zUnit[3] = {0.0f, 0.0f, 1.0f};
    draws.clear();
    for (size_t p = 0; p < m.draws.size(); p++) {
        const ModelDraw& d = m.draws[p];
        // Pass 0 starts at event 4 and pass 1 at event 11.
        const GtasaEvent* const* e = &sky[4 + p * passLength];
        const char* names[4] = {"translate", "scale", "rotate", "update"};
        for (int k = 0; k < 4; k++) {
            ASSERT_EQ(GE_FRAME, e[k]->kind) << "pass " << p << " step " << k;
            EXPECT_STREQ(names[k], e[k]->name) << "pass " << p;
            EXPECT_EQ((intptr_t)frame, e[k]->a) << "pass " << p << " " << names[k];
        }
        // Replacing drops the matrix the previous pass left in the shared frame; the scale and
        // rotation then build on this translation.
        EXPECT_EQ(0, e[0]->b) << "translate replaces";
        ExpectVector(camera, e[0]->colour, "translation");
        EXPECT_EQ(1, e[1]->b) << "scale preconcatenates";
        ExpectVector(d.scale, e[1]->colour, "scale");
        EXPECT_EQ(1, e[2]->b) << "rotate preconcatenates";
        ExpectVector(zUnit, e[2]->colour, "rotation axis");
        EXPECT_FLOAT_BITS(d.rotation, e[2]->f) << "pass " << p;
        EXPECT_EQ(d.stars ? GE_FULL_AMBIENT : GE_AMBIENT, e[4]->kind) << "pass " << p << " lighting";
        if (!d.stars) {
            // The address shows that the module's own array was passed, and the values that it was
            // already filled in at that moment.
            EXPECT_EQ((intptr_t)colour, e[4]->a) << "lit by vecSkyColor";
            for (int k = 0; k < 4; k++) EXPECT_FLOAT_BITS(m.colour[k], e[4]->colour[k]);
        }
        EXPECT_EQ(GE_DIRECTIONAL_OFF, e[5]->kind) << "pass " << p;
        ASSERT_EQ(GE_DRAW, e[6]->kind) << "pass " << p;
        const GtasaDraw& draw = e[6]->draw;
        // Stored before the checks on it, so a case can look at a draw that fails them.
        draws.push_back(e[6]);
        EXPECT_EQ(atomic, draw.atomic);
        EXPECT_EQ(d.texture, draw.texture) << "pass " << p << " slot " << d.slot;
        EXPECT_EQ(d.alpha, draw.alpha) << "pass " << p << " slot " << d.slot;
        // The cast keeps the low eight bits, so an alpha of 300 would be expected as 44.
        EXPECT_EQ((uint8_t)d.alpha, draw.materialAlpha) << "pass " << p;
        EXPECT_EQ(1, draw.vertexAlpha);
        EXPECT_EQ(1, draw.fogEnable);
        EXPECT_EQ(t.fogType, draw.fogType);
        // The renderer holds a pointer, so the density behind it must already be this frame's
        // value when the draw happens.
        EXPECT_EQ(fogPointer, (const void*)draw.fogDensityPtr);
        EXPECT_FLOAT_BITS(m.after.fogDensity, draw.fogDensity);
        EXPECT_EQ(1, draw.directionalOff);
        ExpectDrawMatrix(draw.matrix, d.scale, d.rotation, camera);
    }

    // What the renderer is left with, whatever was drawn.
    EXPECT_EQ(0, gtasa_render_state(14)) << "fog off";
    EXPECT_EQ(1, gtasa_render_state(16)) << "fog type linear";
    EXPECT_EQ((int)(intptr_t)gamePointer, gtasa_render_state(17)) << "fog density at gameDefaultFogDensity";
    EXPECT_EQ(1, gtasa_render_state(12)) << "vertex alpha stays on";
}
