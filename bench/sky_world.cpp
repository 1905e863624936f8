// The benchmarks' world: files, the module loaded through the stand-ins, the skies' game values.
#include "sky_world.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// These paths are relative names that the harness resolves under its own root. The manifest and
// the dome lie inside the texture database's folder, so a change to this path has to be made in
// the two below as well.
const char kTexdb[] = "files/texdb/celestrova";
const char kManifestFile[] = "files/texdb/celestrova/skyboxes.dat";
const char kDomeFile[] = "files/texdb/celestrova/skybox.dff";
const int kDomeSegments = 32;  // 32 x 16 quads: a dome of the size a sky mod ships

// The texture of each slot: slots 2 and 3 share "sky02", slot 20 holds the stars.
std::string SlotTexture(int slot) {
    // Slot 3 gives "sky02", the same as slot 2, so no line and no texture is ever named "sky03".
    // WriteFiles skips slot 3 for the same reason, and the two must stay in step.
    if (slot == 20) return "stars";
    char name[8];
    snprintf(name, sizeof name, "sky%02d", slot == 3 ? 2 : slot);
    return name;
}

// Builds the manifest in memory, and both variants give every slot the same texture. Lines10000
// therefore lengthens the reading without changing the skies drawn afterwards.
std::string ManifestText(Manifest manifest) {
    std::string text = "# Celestrova sky textures, one line per weather type\nskytexs\n";
    // The 2 taken off are the "skytexs" and "end" lines; the leading # line comes on top of the
    // 10000.
    int entries = manifest == Manifest::Entries21 ? kSlotCount : 10000 - 2;
    for (int i = 0; i < entries; i++) {
        // Entries go round the slots: 9998 is 476 rounds of 21 and 2 over, so slots 0 and 1 are
        // named 477 times and the others 476. A repeated line names the same texture as before, so
        // it does not matter which one counts.
        int slot = i % kSlotCount;
        text += std::to_string(slot) + ", " + SlotTexture(slot) + "\n";
    }
    text += "end\n";
    return text;
}

// Every key, every game tweak on: the most work a start with a complete file does.
const char kFullSettings[] =
    "[Game tweaks]\n"
    "NoLowClouds = 1\n"
    "NoHorizonClouds = 1\n"
    "NoVolumetricClouds = 1\n"
    "NoVanillaStars = 1\n"
    "\n"
    "[Skybox]\n"
    "SkyboxDrawAfter = 1\n"
    "SkyboxFogType = 2\n"
    "SkyboxFogDistance = 0.001200\n"
    "CloudsRotationSpeed = 0.002000\n"
    "StarsRotationSpeed = 0.000200\n"
    "SkyboxSizeXY = 0.400000\n"
    "SkyboxSizeZ = 0.400000\n"
    "CloudsMultBrightness = 0.400000\n"
    "CloudsNightDarkLimit = 0.800000\n"
    "CloudsMinBrightness = 0.050000\n"
    "CloudsMultSunrise = 2.500000\n"
    "CloudsCityOrange = 1.000000\n"
    "StarsCityAlphaRemove = 0.800000\n"
    "WindAffectsRotationSpeed = 1\n"
    "WindRotationScale = 0.006000\n";

template <class F>
F* ModuleFunction(const char* symbol) {
    // The cast checks nothing: F has to agree with the symbol's real signature. A mangled name
    // carries the parameter types, so a changed parameter makes the lookup fail, but for these
    // plain functions it does not carry the return type.
    F* f = reinterpret_cast<F*>(qrv_module_symbol(symbol));
    if (!f) fprintf(stderr, "bench: the module exports no %s\n", symbol);
    return f;
}

}  // namespace

const char* SkyName(Sky sky) {
    switch (sky) {
    case Sky::Night: return "night";
    case Sky::Crossfade: return "crossfade";
    case Sky::SharedTexture: return "shared_texture";
    }
    // Reached only by a value outside the enumeration; the cases above cover every Sky.
    return "?";
}

const char* TimeBranchName(TimeBranch branch) { return branch == TimeBranch::Turn ? "turn" : "speed_up"; }

bool SkyWorld::WriteFiles() {
    for (int slot = 0; slot < kSlotCount; slot++) {
        if (slot == 3) continue;  // shares slot 2's texture
        // Shades run from 10 for slot 0 to 210 for slot 20, so they fit a byte and each texture
        // written has its own.
        uint8_t shade = (uint8_t)(10 + 10 * slot);
        harness_.WriteTexture(kTexdb, SlotTexture(slot), 2, 2, shade, shade, 255, 255);
    }
    harness_.WriteFile(kManifestFile, ManifestText(Manifest::Entries21));
    harness_.WriteDome(kDomeFile, kDomeSegments, "sky00");
    harness_.WriteSettings(kFullSettings);
    return !harness_.Root().empty() && harness_.Exists(kDomeFile);
}

bool SkyWorld::Build() {
    // The files come before the module is loaded, because loading runs OnModLoad, which reads the
    // settings.
    if (!WriteFiles()) {
        fprintf(stderr, "bench: cannot write the world's files\n");
        return false;
    }
    if (!qrv_load_all(kModulePath)) {
        fprintf(stderr, "bench: the loader could not load %s\n", kModulePath);
        return false;
    }
    renderSkybox = ModuleFunction<void()>("_Z12RenderSkyboxv");
    timeHook = ModuleFunction<uint32_t(uint32_t)>("_Z24HookOf_GameLogicPassTimej");
    loadSkyboxTextures = ModuleFunction<void()>("_Z18LoadSkyboxTexturesv");
    onModLoad = ModuleFunction<void()>("OnModLoad");
    // Members of the SDK's Config: the object is the first argument.
    configInit_ = ModuleFunction<void(void*)>("_ZN6Config4InitEv");
    configBindInt_ = ModuleFunction<void*(void*, const char*, int, const char*)>("_ZN6Config4BindEPKciS1_");
    // The symbol is the address of the variable cfg, not the store itself, hence the second level
    // of pointer and the check of *cfg below.
    void** cfg = static_cast<void**>(qrv_module_symbol("cfg"));
    // Points at the module's own array, so Slot sees whatever pointers the module holds at that
    // moment.
    slots_ = static_cast<SkyboxSlot**>(qrv_module_symbol("aSkyboxes"));
    if (!renderSkybox || !timeHook || !loadSkyboxTextures || !onModLoad || !configInit_ || !configBindInt_ || !cfg ||
        !*cfg || !slots_) {
        fprintf(stderr, "bench: the module lacks an entry, cfg or aSkyboxes\n");
        return false;
    }
    config_ = *cfg;

    // The game's third initialisation stage: the hook makes the slots, reads the manifest and
    // loads the dome.
    gtasa_run_init3(nullptr);
    // The other methods use Slot(i) without a null check and rely on this loop having passed.
    for (int i = 0; i < kSlotCount; i++) {
        if (!slots_[i]) {
            fprintf(stderr, "bench: slot %d missing after the game's initialisation\n", i);
            return false;
        }
    }
    // Slots 2 and 3 must hold the same texture, or the SharedTexture sky would not be drawn in a
    // single pass.
    if (!Slot(0)->texture || Slot(2)->texture != Slot(3)->texture || !Slot(20)->texture) {
        fprintf(stderr, "bench: the manifest did not fill the slots as written\n");
        return false;
    }
    if (!*static_cast<void**>(qrv_module_symbol("pSkyAtomic"))) {
        fprintf(stderr, "bench: no dome after the game's initialisation\n");
        return false;
    }

    // The rest of the game, as a frame finds it.
    gtasa_set_timer(1.0f, 1.0f);
    gtasa_set_far_clip(1500.0f);
    gtasa_set_camera_position(2488.0f, -1666.0f, 13.0f, 1);
    gtasa_set_wind(0.4f);
    gtasa_set_month(6);
    gtasa_set_weather_region(0);
    gtasa_set_under_waterness(0.0f);
    gtasa_set_extra_colour(0);
    ClearRecords();
    return true;
}

// Valid only after Build has set slots_, for an index from 0 to 20.
SkyboxSlot* SkyWorld::Slot(int index) const { return slots_[index]; }

void SkyWorld::SetSky(Sky sky) {
    const int16_t nightColours[6] = {12, 14, 30, 10, 12, 24};
    const int16_t dayColours[6] = {60, 110, 190, 120, 150, 200};
    switch (sky) {
    case Sky::Night:
        gtasa_set_weather(0, 0, 0, 0.5f);
        gtasa_set_day_night_balance(1.0f);
        gtasa_set_colours(nightColours);
        gtasa_set_sun_height(-0.6f);
        break;
    case Sky::Crossfade:
        gtasa_set_weather(0, 1, 0, 0.5f);
        gtasa_set_day_night_balance(0.0f);
        gtasa_set_colours(dayColours);
        gtasa_set_sun_height(0.15f);  // low sun: the sunrise tint is worked out too
        break;
    case Sky::SharedTexture:
        gtasa_set_weather(2, 3, 0, 0.5f);
        gtasa_set_day_night_balance(0.0f);
        gtasa_set_colours(dayColours);
        gtasa_set_sun_height(0.15f);
        break;
    }
    *static_cast<float*>(qrv_module_symbol("increaseRot")) = 0.0f;
    // Done before the frames below, so that every sky starts from the same rotations whatever ran
    // earlier.
    ResetRotations();
    // The marks of the previous sky are not cleared here; these frames replace them, until 2 of
    // the 21 slots are marked and 19 are left to refresh. The callers check that number.
    for (int i = 0; i < 3; i++) renderSkybox();
    ClearRecords();
}

// Sets only weather, extra colour and camera gate. The sky's colours, balance and marks stay as
// they were, so call SetSky again before measuring frames.
void SkyWorld::SetTimeBranch(TimeBranch branch) {
    gtasa_set_weather(0, 1, 0, 0.5f);
    gtasa_set_extra_colour(0);
    // The branch changes at 160, and 200 and 100 lie clearly on either side of it.
    gtasa_set_camera_gate(branch == TimeBranch::Turn ? 200.0f : 100.0f);
}

void SkyWorld::UseManifest(Manifest manifest) {
    harness_.WriteFile(kManifestFile, ManifestText(manifest));
    loadSkyboxTextures();
    ClearRecords();
}

void SkyWorld::UseSettings(bool full) {
    if (full) {
        harness_.WriteSettings(kFullSettings);
    } else {
        // The result is ignored because the file may already be gone. OnModLoad writes it back
        // when it is missing, so a repeated start without settings needs this call before each
        // run.
        remove(harness_.Path(kSettingsFile).c_str());
    }
    // The store is loaded once, when the module starts; marked not ready, its Init loads it again.
    // Its first field is the ready flag.
    *static_cast<bool*>(config_) = false;
    configInit_(config_);
    ClearRecords();
}

void SkyWorld::BindSettingsKey() { configBindInt_(config_, "BenchKey", 1, "Bench"); }

int SkyWorld::UnmarkedSlots() const {
    int unmarked = 0;
    // Each comparison adds 0 or 1. With slots 0 and 20 marked, as at night, the sum is 19.
    for (int i = 0; i < kSlotCount; i++) unmarked += Slot(i)->inUse == 0;
    return unmarked;
}

void SkyWorld::ClearMarks() {
    for (int i = 0; i < kSlotCount; i++) Slot(i)->inUse = 0;
}

// Leaves increaseRot alone; SetSky zeroes that itself.
void SkyWorld::ResetRotations() {
    for (int i = 0; i < kSlotCount; i++) Slot(i)->rotation = 0.0f;
}

// The loader, the game and the log each keep their own record, so all three are cleared together.
// Callers do this outside the measured call, so that the clearing is not counted.
void SkyWorld::ClearRecords() {
    qrv_calls_clear();
    gtasa_events_clear();
    standin_log_clear();
}
