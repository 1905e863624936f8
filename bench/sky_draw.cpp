// The studio's drawing alone: plays the sample day through a game session and, at a few frames,
// draws the sky in turned views at the studio's sizes on one and on two band threads, timing each
// picture; prints the least, median and most per case and a hash of all the pictures' bytes (the same
// hash before and after a change to the rasterizer: the same bits).
//
//   celestrova_sky_draw [--repeat N] [--threads LIST] [--settings DIR] [--sizes WxH,...] [--frames LIST]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bands.h"
#include "calendar.h"
#include "game_session.h"
#include "module_loader.h"
#include "paths.h"
#include "playback.h"
#include "scenario.h"
#include "sky_database.h"
#include "sky_picture.h"

namespace {

double Milliseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

uint64_t Hash(uint64_t h, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;  // FNV-1a
    return h;
}

struct Case {
    long frame;
    const char* what;
};

}  // namespace

int main(int argc, char** argv) {
    int repeat = 20;
    std::vector<int> threads = {1, 2};
    std::string settings;
    struct Size {
        int width, height;
    };
    std::vector<Size> sizes = {{960, 540}, {640, 360}};
    std::vector<long> only;  // the cases' frames to draw; empty: all
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--repeat") && i + 1 < argc) {
            repeat = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--threads") && i + 1 < argc) {
            threads.clear();
            for (char* t = strtok(argv[++i], ","); t; t = strtok(nullptr, ",")) threads.push_back(atoi(t));
        } else if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
            for (char* t = strtok(argv[++i], ","); t; t = strtok(nullptr, ",")) only.push_back(atol(t));
        } else if (!strcmp(argv[i], "--settings") && i + 1 < argc) {
            settings = argv[++i];
        } else if (!strcmp(argv[i], "--sizes") && i + 1 < argc) {
            sizes.clear();
            for (char* t = strtok(argv[++i], ","); t; t = strtok(nullptr, ",")) {
                Size size = {0, 0};
                if (sscanf(t, "%dx%d", &size.width, &size.height) != 2 || size.width < 1 || size.height < 1) return 2;
                sizes.push_back(size);
            }
        } else {
            fprintf(stderr,
                    "usage: celestrova_sky_draw [--repeat N] [--threads LIST] [--settings DIR] [--sizes WxH,...] "
                    "[--frames LIST]\n");
            return 2;
        }
    }
    sim::UseModule(CELESTROVA_MODULE_PATH);
    sim::UseDatabaseBuilder(CELESTROVA_TEXDB_PROGRAM);
    const std::string data = CELESTROVA_SAMPLE_DATA;
    if (settings.empty()) settings = common::JoinPath(data, "settings");
    const int fps = 30;
    sim::Scenario scenario;
    std::string error;
    if (!sim::ReadScenario(common::JoinPath(data, "scenarios/day.scn"), &scenario, &error)) {
        fprintf(stderr, "celestrova_sky_draw: %s\n", error.c_str());
        return 1;
    }
    sim::FixCalendarTime(1700000000, fps);
    sim::SetCalendarFrame(0);
    sim::GameSession session;
    if (!session.Start({common::JoinPath(data, "files"), settings, ""}, &error)) {
        fprintf(stderr, "celestrova_sky_draw: %s\n", error.c_str());
        return 1;
    }
    // Night, dawn, cloud by day, dusk: the passes and their opacities differ.
    const Case cases[] = {{300, "night"}, {5400, "dawn"}, {16200, "day, cloud"}, {29010, "dusk"}};
    sim::Playback playback(scenario.events, fps);
    uint64_t hash = 1469598103934665603ull;
    sim::Image image;
    std::vector<uint8_t> rgba;
    printf("%-16s %9s %7s %8s %8s %8s\n", "frame", "size", "threads", "least", "median", "most");
    for (const Case& c : cases) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.frame) == only.end()) continue;
        sim::FrameResult played;
        sim::GameState state;
        while (playback.frames() <= c.frame) {
            const sim::FrameInput& in = playback.Next();
            state = in.state;
            played = session.Play(in, fps);
        }
        for (const auto& size : sizes) {
            for (int t : threads) {
                sim::SetBandThreads(t);
                std::vector<double> ms;
                for (int i = 0; i < repeat; i++) {
                    sim::View view = sim::PreviewView();
                    view.yawDegrees = i == 0 ? 0.0f : (float)((i * 37) % 360 - 180);
                    view.pitchDegrees = 10.0f + (float)(i % 20);
                    const double start = Milliseconds();
                    sim::DrawSky(played.draws, played.day, state.farClip, view, size.width, size.height, &image);
                    sim::Caption(&image, sim::CaptionText(state));
                    image.ToRgba8(&rgba);
                    ms.push_back(Milliseconds() - start);
                    hash = Hash(hash, rgba);
                }
                std::sort(ms.begin(), ms.end());
                printf("%5ld %-10s %4dx%-4d %7d %8.1f %8.1f %8.1f\n", c.frame, c.what, size.width, size.height, t,
                       ms[0], ms[ms.size() / 2], ms.back());
            }
        }
    }
    printf("hash of the pictures: %016llx\n", (unsigned long long)hash);
    return 0;
}
