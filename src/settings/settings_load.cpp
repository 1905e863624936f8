// Reading the settings once, at OnModLoad: the game tweaks, which patch the game's own sky
// drawing at once, then the Skybox settings into the tunables. Both tables are walked in order.
//
// The store writes every missing key back with its default, so the first run fills the file.
#include <stdint.h>

#include "game/game.h"
#include "loader/loader.h"
#include "sdk/sdk.h"
#include "settings/settings.h"

Config* cfg = new Config("Celestrova.SA");  // the module's store, never destroyed

namespace {

// A tweak either makes a game function return at once (symbol) or branches over a range of the
// game's code (from, to: offsets from the load address, Thumb bit set).
struct GameTweak {
    const char* key;
    const char* symbol;
    uint32_t from;
    uint32_t to;
};

// The key names do not match the cloud functions they switch off: "NoLowClouds" stops the
// volumetric clouds and "NoVolumetricClouds" the low ones. The offsets belong to the one game
// build the module is made for.
const GameTweak aGameTweaks[] = {
    {"NoLowClouds", "_ZN7CClouds22VolumetricCloudsRenderEv", 0, 0},
    {"NoHorizonClouds", nullptr, 0x59F339, 0x59F40B},
    {"NoVolumetricClouds", "_ZN7CClouds22RenderBottomFromHeightEv", 0, 0},
    {"NoVanillaStars", nullptr, 0x59F003, 0x59F20B},
};

enum SettingKind { SETTING_BOOL, SETTING_INT, SETTING_FLOAT };

constexpr SettingKind KindOf(const bool*) { return SETTING_BOOL; }
constexpr SettingKind KindOf(const int32_t*) { return SETTING_INT; }
constexpr SettingKind KindOf(const float*) { return SETTING_FLOAT; }

struct SkyboxSetting {
    const char* key;
    SettingKind kind;
    void* tunable;  // bool*, int32_t* or float* by kind
};

#define CELESTROVA_SETTING_OF(type, name, key, builtIn) {key, KindOf(&name), &name},
const SkyboxSetting aSkyboxSettings[] = {CELESTROVA_TUNABLES(CELESTROVA_SETTING_OF)};
#undef CELESTROVA_SETTING_OF

void ApplyTweak(const GameTweak& tweak) {
    if (tweak.symbol != nullptr) {
        // A function the game lacks is left alone rather than patched at address 0.
        uintptr_t function = qrv->ResolveSymbol(hGTASA, tweak.symbol);
        if (function != 0) qrv->WriteReturn(function);
        return;
    }
    uint32_t base = (uint32_t)pGTASA;
    qrv->WriteBranch((uintptr_t)(base + tweak.from), (uintptr_t)(base + tweak.to));
}

void ReadSetting(const SkyboxSetting& setting) {
    // The default of each read is the tunable's value at that moment: its built-in default.
    switch (setting.kind) {
    case SETTING_BOOL: {
        bool* value = (bool*)setting.tunable;
        *value = cfg->GetBool(setting.key, *value, "Skybox");
        break;
    }
    case SETTING_INT: {
        int32_t* value = (int32_t*)setting.tunable;
        *value = cfg->GetInt(setting.key, *value, "Skybox");
        break;
    }
    case SETTING_FLOAT: {
        float* value = (float*)setting.tunable;
        *value = cfg->GetFloat(setting.key, *value, "Skybox");
        break;
    }
    }
}

}  // namespace

void LoadSettings() {
    // A store without its service would read every value as 0 and break the sky: keep the
    // built-in defaults instead.
    if (cfg == nullptr || !cfg->ready) return;

    // Each tweak is patched before the next key is read; an unbound game is never patched.
    for (const GameTweak& tweak : aGameTweaks) {
        if (cfg->GetBool(tweak.key, false, "Game tweaks") && gameBound) ApplyTweak(tweak);
    }
    for (const SkyboxSetting& setting : aSkyboxSettings) ReadSetting(setting);
}
