// A run of the simulator: the scenario played frame by frame in the simulated game, with its
// trace, chart, previews, contact sheet and timelapse written into the output folder.
#pragma once

#include <string>
#include <vector>

#include "play_options.h"
#include "preview_picture.h"
#include "scenario.h"

namespace sim {

struct RunOptions {
    PlayOptions play;          // the files the module reads, the scenario's file and the calendar time
    std::string out;           // output folder
    std::string chartProgram;  // the native chart drawer
    long frames = -1;          // run length; -1: from --hours, the scenario's end, or a day
    double hours = -1.0;
    int fps = 30;                     // frames per game minute
    std::vector<int> previewMinutes;  // clock times of the previews, minutes 0 to 1439
    int width = kPreviewWidth, height = kPreviewHeight;
    int timelapsePerHour = 12;     // pictures per game hour in timelapse.webp; 0: none
    int timelapseQuality = 80;     // lossy quality 1 to 100; 0: lossless
    std::string timelapseProgram;  // the native timelapse encoder
    bool progress = true;
};

// Runs the scenario and writes the outputs; the process exit status: 0 on success, 2 for input the
// module cannot use, 1 when an output cannot be made; one error line on stderr when not 0.
int RunSimulation(const RunOptions& options, const Scenario& scenario);

// The run's frame count for these options and scenario.
long RunFrames(const RunOptions& options, const Scenario& scenario);

// Creates the output folder and its parents; false with a reason when that fails or it is not
// writable.
bool PrepareOutputDirectory(const std::string& path, std::string* error);

}  // namespace sim
