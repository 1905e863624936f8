// The world the benchmarks and the instruction counter measure in: a files folder with a sky
// texture database, a texture manifest, a dome model and a settings file; the real module loaded
// through the stand-in loader into the stand-in game; the game initialised, so that the slots and
// the dome exist; and the game values of a few skies.
//
// The manifest gives 21 slots 20 textures: slots 2 and 3 share one, every other slot has its own,
// slot 20 holds the stars. Each sky is chosen so that every steady frame refreshes exactly 19
// slots (see Sky).
#pragma once

#include <stdint.h>

#include "harness.h"
#include "module_layouts.h"

enum class Sky {
    // Night, one weather (old = new = 0), stars drawn: 2 passes, slots 0 and 20 marked, slots 1-19
    // refreshed, each with a random draw.
    Night,
    // Day, cross-fading from weather 0 to weather 1 (different textures): 2 passes, slots 0 and 1
    // marked, slots 2-19 refreshed with a random draw and slot 20 with the month.
    Crossfade,
    // Day, cross-fading from weather 2 to weather 3, which share a texture: 1 pass that marks both,
    // slots 0, 1, 4-19 refreshed with a random draw and slot 20 with the month.
    SharedTexture,
};
const char* SkyName(Sky sky);

enum class TimeBranch {
    Turn,     // camera gate above 160: the slots are turned at once
    SpeedUp,  // camera gate at or below 160: increaseRot is raised
};
const char* TimeBranchName(TimeBranch branch);

enum class Manifest {
    Entries21,   // one line per slot
    Lines10000,  // "skytexs", 9,998 entry lines over the 21 slots in turn, "end": the same slots
};

const int kSlotCount = 21;
const int kRefreshedPerFrame = 19;     // in every Sky, once steady
const uint32_t kPassTimeAmount = 100;  // game time passed per time hook (logarithm 2)

class SkyWorld {
public:
    // Writes the files, loads the module (OnModPreLoad, OnModLoad with the full settings file) and
    // runs the game's third initialisation stage. False, with the reason on stderr, on failure.
    bool Build();

    // The module's entries, as the game and the loader call them.
    void (*renderSkybox)() = nullptr;
    uint32_t (*timeHook)(uint32_t amount) = nullptr;
    void (*loadSkyboxTextures)() = nullptr;
    void (*onModLoad)() = nullptr;

    // Game values of a sky, the speed-up worn off, and a few frames drawn so the marks are steady.
    void SetSky(Sky sky);
    // Game values for one branch of the time hook.
    void SetTimeBranch(TimeBranch branch);
    // Writes the manifest and loads the slots from it.
    void UseManifest(Manifest manifest);
    // Writes the full settings file (every key, every tweak on) or removes it, and has the loader's
    // settings service read it again, as at a start of the game with that file.
    void UseSettings(bool full);

    // Binds a settings key through the module's Config::Bind, which makes an entry on the heap:
    // an allocation of the module's own, for checking the allocation counter.
    void BindSettingsKey();

    // Slots whose mark is clear: the next frame refreshes them.
    int UnmarkedSlots() const;
    // Clears every mark, as the game-init hook leaves the slots: the next frame is a first frame.
    void ClearMarks();
    // Rotations back to 0 (a long run of direct turns leaves them far above 360, which the next
    // frame would wrap down turn by turn).
    void ResetRotations();
    // Forgets what the loader and the game recorded, so a long run does not grow without bound.
    void ClearRecords();

    ModuleHarness& Harness() { return harness_; }

private:
    SkyboxSlot* Slot(int index) const;
    bool WriteFiles();

    ModuleHarness harness_;
    SkyboxSlot** slots_ = nullptr;
    void* config_ = nullptr;  // the module's settings store, cfg
    void (*configInit_)(void*) = nullptr;
    void* (*configBindInt_)(void*, const char*, int, const char*) = nullptr;
};
