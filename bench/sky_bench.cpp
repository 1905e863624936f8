// Wall-clock cost of the module's work per frame, per time hook and at load (Google Benchmark).
//
// Every case runs the real module inside the stand-in game, so its times include the stand-in's
// own work: each render state, frame operation and draw the module asks for is recorded with its
// matrix and colours, which costs more than the module's side of the call. The instruction-count
// script (bench/instructions.py) separates the module's share; these figures show the order of
// magnitude and catch a regression in the whole path.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "sky_world.h"

namespace {

SkyWorld* world = nullptr;

// The stand-in's records are cleared now and then, outside the timing, so a long run stays small.
const int kClearEvery = 256;

void ClearRecordsPaused(benchmark::State& state) {
    state.PauseTiming();
    world->ClearRecords();
    state.ResumeTiming();
}

// One steady frame: 19 slots refreshed, the passes of the sky drawn.
void BM_RenderSkybox(benchmark::State& state, Sky sky) {
    world->UseManifest(Manifest::Entries21);
    world->SetSky(sky);
    if (world->UnmarkedSlots() != kRefreshedPerFrame) {
        state.SkipWithError("the sky does not refresh 19 slots per frame");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        world->renderSkybox();
        if (++n % kClearEvery == 0) ClearRecordsPaused(state);
    }
    state.counters["refreshed"] = world->UnmarkedSlots();
    world->ClearRecords();
}

// The first frame after the game's initialisation: no slot marked, all 21 refreshed. The marks
// are cleared inside the timing (21 byte stores).
void BM_FirstFrame(benchmark::State& state) {
    world->UseManifest(Manifest::Entries21);
    world->SetSky(Sky::Night);
    int n = 0;
    for (auto _ : state) {
        world->ClearMarks();
        world->renderSkybox();
        if (++n % kClearEvery == 0) ClearRecordsPaused(state);
    }
    world->ClearRecords();
}

void BM_TimeHook(benchmark::State& state, TimeBranch branch) {
    world->SetTimeBranch(branch);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world->timeHook(kPassTimeAmount));
        if (++n % kClearEvery == 0) ClearRecordsPaused(state);
    }
    // Direct turns leave the rotations far above a turn; the frames after would wrap them down.
    world->ResetRotations();
    world->ClearRecords();
}

// The comparison for the slot refresh: the C library generator seeded before every one of the
// 19 draws, as a literal reading of the refresh does.
void BM_ReseedPerSlot(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kRefreshedPerFrame; i++) {
            srand((unsigned int)time(nullptr));
            benchmark::DoNotOptimize(rand());
        }
    }
}

// The game-init hook's manifest read: the stand-in loads its texture database (a folder of PNG
// files) on each call, which is most of the time here.
void BM_LoadSkyboxTextures(benchmark::State& state, Manifest manifest) {
    world->UseManifest(manifest);
    for (auto _ : state) {
        world->loadSkyboxTextures();
        ClearRecordsPaused(state);
    }
    world->UseManifest(Manifest::Entries21);
}

// OnModLoad: with every key present the store only reads; with no file each of the 19 keys is
// written back and the file saved at once (the stand-in service writes the file 19 times).
void BM_OnModLoad(benchmark::State& state, bool fullSettings) {
    world->UseSettings(fullSettings);
    for (auto _ : state) {
        world->onModLoad();
        state.PauseTiming();
        if (fullSettings)
            world->ClearRecords();
        else
            world->UseSettings(false);
        state.ResumeTiming();
    }
    world->UseSettings(true);
}

}  // namespace

BENCHMARK_CAPTURE(BM_RenderSkybox, steady_night_19_refreshed, Sky::Night);
BENCHMARK_CAPTURE(BM_RenderSkybox, steady_crossfade_19_refreshed, Sky::Crossfade);
BENCHMARK_CAPTURE(BM_RenderSkybox, steady_shared_texture_19_refreshed, Sky::SharedTexture);
BENCHMARK(BM_FirstFrame);
BENCHMARK_CAPTURE(BM_TimeHook, turn, TimeBranch::Turn);
BENCHMARK_CAPTURE(BM_TimeHook, speed_up, TimeBranch::SpeedUp);
BENCHMARK(BM_ReseedPerSlot);
BENCHMARK_CAPTURE(BM_LoadSkyboxTextures, manifest_21_entries, Manifest::Entries21)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadSkyboxTextures, manifest_10000_lines, Manifest::Lines10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OnModLoad, full_settings, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OnModLoad, no_settings, false)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SkyWorld sky;
    if (!sky.Build()) return 1;
    world = &sky;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
