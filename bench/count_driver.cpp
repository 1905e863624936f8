// The instruction-count script's driver: runs the module's per-frame and per-time-hook work, and
// its load-time work, in sections, under callgrind (--instructions) or with the allocation
// counter (--allocations), and prints one line per section for bench/instructions.py.
//
// Under callgrind (started with --collect-atstart=no) only the measured calls are collected: the
// driver switches collection on just around each call and dumps each section under its name, so
// the set-up between calls (marks cleared, records dropped, files written) never counts. Outside
// valgrind the client requests do nothing.
//
// Output lines:
//   section <name> <calls>                       (--instructions; callgrind dumped it as <name>)
//   allocations <name> <calls> <module allocations> <module releases> <stand-in allocations>
//               <stand-in releases> <driver allocations> <unknown allocations>   (--allocations)
// Two sections of --allocations prove the counter sees the module's allocations: check_new binds a
// settings key (the module's operator new makes the entry), check_libc reads the manifest (the C
// library's fopen allocates on the module's behalf).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "alloc_counter.h"
#include "callgrind_marks.h"
#include "sky_world.h"

namespace {

SkyWorld world;

// What one section measures: a call made `calls` times, with work before each call that is not
// measured.
struct Section {
    const char* name;
    int calls;
    void (*before)();  // may be null
    void (*call)();
};

// The comparison for the slot refresh: the generator seeded before every one of the 19 draws.
__attribute__((noinline)) void ReseedOncePerRefreshedSlot() {
    for (int i = 0; i < kRefreshedPerFrame; i++) {
        srand((unsigned int)time(nullptr));
        volatile int r = rand();
        (void)r;
    }
}

void CheckSteady() {
    if (world.UnmarkedSlots() != kRefreshedPerFrame) {
        fprintf(stderr, "count: %d slots unmarked before a steady frame, not %d\n", world.UnmarkedSlots(),
                kRefreshedPerFrame);
        exit(1);
    }
}

void Frame() { world.renderSkybox(); }
void TimeHook() { world.timeHook(kPassTimeAmount); }
void SteadyBefore() {
    world.ClearRecords();
    CheckSteady();
}
void FirstFrameBefore() {
    world.ClearRecords();
    world.ClearMarks();
}
void TimeHookBefore() {
    world.ClearRecords();
    world.ResetRotations();
}
void NightFrames() { world.SetSky(Sky::Night); }
void LoadTextures() { world.loadSkyboxTextures(); }
void ModLoad() { world.onModLoad(); }
void ClearRecords() { world.ClearRecords(); }
void NoSettings() { world.UseSettings(false); }
void BindKey() { world.BindSettingsKey(); }

enum class Mode { Instructions, Allocations };

void Run(const Section& section, Mode mode) {
    CALLGRIND_ZERO_STATS;
    if (mode == Mode::Allocations) AllocCounterTake();
    for (int i = 0; i < section.calls; i++) {
        if (section.before) section.before();
        if (mode == Mode::Allocations) {
            AllocCounterStart();
            section.call();
            AllocCounterStop();
        } else {
            CALLGRIND_TOGGLE_COLLECT;
            section.call();
            CALLGRIND_TOGGLE_COLLECT;
        }
    }
    if (mode == Mode::Allocations) {
        AllocCounts c = AllocCounterTake();
        printf("allocations %s %d %ld %ld %ld %ld %ld %ld\n", section.name, section.calls, c.module.allocations,
               c.module.releases, c.standins.allocations, c.standins.releases, c.driver.allocations,
               c.unknown.allocations);
    } else {
        CALLGRIND_DUMP_STATS_AT(section.name);
        printf("section %s %d\n", section.name, section.calls);
    }
    fflush(stdout);
}

// Frames and time hooks, counted both ways.
void RunPerCall(Mode mode, int calls) {
    for (Sky sky : {Sky::Night, Sky::Crossfade, Sky::SharedTexture}) {
        world.UseManifest(Manifest::Entries21);
        world.SetSky(sky);
        char name[64];
        snprintf(name, sizeof name, "frame_%s", SkyName(sky));
        Run({name, calls, SteadyBefore, Frame}, mode);
    }
    world.SetSky(Sky::Night);
    Run({"first_frame", calls / 10, FirstFrameBefore, Frame}, mode);
    for (TimeBranch branch : {TimeBranch::Turn, TimeBranch::SpeedUp}) {
        world.SetTimeBranch(branch);
        char name[64];
        snprintf(name, sizeof name, "time_hook_%s", TimeBranchName(branch));
        Run({name, calls, TimeHookBefore, TimeHook}, mode);
    }
    world.ResetRotations();
}

void RunLoadTime(Mode mode) {
    world.UseManifest(Manifest::Entries21);
    Run({"load_manifest_21", 10, ClearRecords, LoadTextures}, mode);
    world.UseManifest(Manifest::Lines10000);
    Run({"load_manifest_10000", 2, ClearRecords, LoadTextures}, mode);
    world.UseManifest(Manifest::Entries21);
    world.UseSettings(true);
    Run({"onmodload_full", 10, ClearRecords, ModLoad}, mode);
    Run({"onmodload_none", 10, NoSettings, ModLoad}, mode);
    world.UseSettings(true);
}

}  // namespace

int main(int argc, char** argv) {
    Mode mode;
    if (argc == 2 && strcmp(argv[1], "--instructions") == 0) {
        mode = Mode::Instructions;
    } else if (argc == 2 && strcmp(argv[1], "--allocations") == 0) {
        mode = Mode::Allocations;
    } else {
        fprintf(stderr, "usage: %s --instructions | --allocations\n", argv[0]);
        return 2;
    }
    if (!world.Build()) return 1;
    if (mode == Mode::Allocations && !AllocCounterInit()) {
        fprintf(stderr, "count: the module is not among the loaded libraries\n");
        return 1;
    }
    // One of each call before any section, so that no first-call work of a library counts.
    NightFrames();
    TimeHook();
    world.ResetRotations();
    ReseedOncePerRefreshedSlot();

    const int perCall = 1000;
    RunPerCall(mode, perCall);
    if (mode == Mode::Instructions) {
        Run({"reseed_per_slot", perCall, nullptr, ReseedOncePerRefreshedSlot}, mode);
        RunLoadTime(mode);
    } else {
        Run({"check_new", 10, ClearRecords, BindKey}, mode);
        Run({"check_libc", 10, ClearRecords, LoadTextures}, mode);
    }
    return 0;
}
