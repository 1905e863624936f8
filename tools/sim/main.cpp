// celestrova-sim: the real module in a simulated game. Loads libCelestrova.so through the
// stand-in loader into the stand-in game with a files folder and a settings folder, plays a
// scenario frame by frame, and writes what the game saw: a CSV trace, a chart, sky previews at
// chosen clock times, a contact sheet and a timelapse of the run. With --check, reports what the
// module will make of a texture manifest, a settings file and a dome model.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "calendar.h"
#include "check_lines.h"
#include "file_write.h"
#include "locations.h"
#include "module_loader.h"
#include "paths.h"
#include "preview_picture.h"
#include "preview_times.h"
#include "run.h"
#include "scenario.h"
#include "sky_database.h"
#include "sky_folder.h"

#if !defined(CELESTROVA_PROGRAM_BUILD_DIR) || !defined(CELESTROVA_SIM_BUILD_CHART) || \
    !defined(CELESTROVA_SIM_BUILD_TIMELAPSE)
#error "the simulator's build folder, chart drawer and timelapse encoder must be given"
#endif

namespace {

// Installed, the chart drawer and the timelapse encoder lie beside the simulator.
const char* const kChartName = "celestrova-sim-chart";
const char* const kTimelapseName = "celestrova-sim-timelapse";

// Prints one line and hands back the exit status 2; it does not exit by itself, so callers must
// return its value.
int Usage(const std::string& message) {
    fprintf(stderr, "celestrova-sim: %s (see --help)\n", message.c_str());
    return 2;
}

// For files and folders that cannot be used: the same status 2 as Usage, without the pointer to
// --help, since the command line itself was well formed.
int BadInput(const std::string& message) {
    fprintf(stderr, "celestrova-sim: %s\n", message.c_str());
    return 2;
}

bool ParseSize(const std::string& text, int* w, int* h) {
    int a = 0, b = 0;
    char x = 0, extra = 0;
    if (sscanf(text.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (a < sim::kPictureSideMin || b < sim::kPictureSideMin || a > sim::kPictureSideMax || b > sim::kPictureSideMax)
        return false;
    *w = a;
    *h = b;
    return true;
}

// 1 to 100, or "lossless" (0).
bool ParseQuality(const std::string& text, int* quality) {
    // Lossless is stored as 0, which a number cannot reach: a plain "0" fails the q < 1 test
    // below.
    if (text == "lossless") {
        *quality = 0;
        return true;
    }
    int q = 0;
    char extra = 0;
    // As in ParseSize, the extra character catches trailing text: "80" converts 1 field, "80%"
    // converts 2 and is refused.
    if (sscanf(text.c_str(), "%d%c", &q, &extra) != 1 || q < 1 || q > 100) return false;
    *quality = q;
    return true;
}

void OnSignal(int sig) {
    common::RemovePendingFiles();
    signal(sig, SIG_DFL);
    raise(sig);
}

// The command line's words, before they are read into the run's options.
struct Words {
    std::string previews = sim::kPreviewTimes;
    std::string size = std::to_string(sim::kPreviewWidth) + "x" + std::to_string(sim::kPreviewHeight);
    std::string quality = "80";
    bool noTimelapse = false;
    bool check = false;
};

void AddRunOptions(CLI::App* app, sim::RunOptions* run, Words* words) {
    sim::AddPlayOptions(app, &run->play);
    app->add_option("--out", run->out, "the output folder (created if missing)")
        ->type_name("DIR")
        ->capture_default_str();
    auto* hours = app->add_option("--hours", run->hours, "game hours to run (default: the scenario's end, or 24)")
                      ->type_name("H");
    auto* frames = app->add_option("--frames", run->frames, "frames to run")->type_name("N");
    hours->excludes(frames);
    frames->excludes(hours);
    app->add_option("--fps", run->fps, "frames per game minute")->capture_default_str()->check(CLI::Range(1, 600));
    app->add_option("--preview-times", words->previews, "clock times of the sky previews, HH:MM,HH:MM,... or none")
        ->type_name("LIST")
        ->capture_default_str();
    app->add_option("--size", words->size, "preview size, WxH (the timelapse's: the same, shrunk to fit 480x270)")
        ->type_name("WxH")
        ->capture_default_str();
    auto* rate = app->add_option("--timelapse-rate", run->timelapsePerHour, "timelapse pictures per game hour")
                     ->type_name("N")
                     ->capture_default_str()
                     ->check(CLI::Range(1, 60));
    auto* quality = app->add_option("--timelapse-quality", words->quality,
                                    "the timelapse's lossy quality, 1 to 100, or lossless (about 13 times the size)")
                        ->type_name("Q")
                        ->capture_default_str();
    auto* noRate = app->add_flag("--no-timelapse", words->noTimelapse, "write no timelapse.webp");
    rate->excludes(noRate);
    quality->excludes(noRate);
    noRate->excludes(rate);
    noRate->excludes(quality);
    app->add_flag("--check", words->check,
                  "check the manifest, the settings file and the dome the way the module reads them, and exit");
}

// The words read into the run's options; the exit status of a usage error, or -1.
int ReadWords(const Words& words, sim::RunOptions* run) {
    if (words.noTimelapse) run->timelapsePerHour = 0;
    if (!ParseQuality(words.quality, &run->timelapseQuality))
        return Usage("--timelapse-quality must be 1 to 100 or lossless: " + words.quality);
    if (run->hours != -1.0 && !(run->hours > 0.0 && run->hours <= 24.0 * 365)) return Usage("--hours must be above 0");
    if (run->frames != -1 && run->frames <= 0) return Usage("--frames must be above 0");
    if (!ParseSize(words.size, &run->width, &run->height))
        return Usage("--size must be WxH, each " + std::to_string(sim::kPictureSideMin) + " to " +
                     std::to_string(sim::kPictureSideMax) + ": " + words.size);
    std::string bad;
    if (!sim::ParsePreviewTimes(words.previews, &run->previewMinutes, &bad))
        return Usage("--preview-times: bad clock time \"" + bad + "\" (HH:MM)");
    return -1;
}

// The files folder, its sky folder and manifest, and the settings folder and file, readable as the
// module reads them; the exit status of bad input, or -1.
int CheckFiles(const sim::ModuleFiles& in) {
    if (!common::IsReadableDirectory(in.files)) return BadInput("cannot read the files folder " + in.files);
    const std::string sky = sim::SkyFolder(in.files);
    if (!common::IsReadableDirectory(sky))
        return BadInput("the files folder has no readable texdb/celestrova/: " + sky);
    const std::string manifest = common::JoinPath(sky, "skyboxes.dat");
    if (!common::IsReadableFile(manifest)) return BadInput("cannot read the manifest " + manifest);
    if (!common::IsReadableDirectory(in.settings)) return BadInput("cannot read the settings folder " + in.settings);
    const std::string settingsFile = common::JoinPath(in.settings, "Celestrova.SA");
    if (common::IsDirectory(settingsFile) ||
        (access(settingsFile.c_str(), F_OK) == 0 && !common::IsReadableFile(settingsFile)))
        return BadInput("cannot read the settings file " + settingsFile);
    return -1;
}

// A run's own inputs: the dome, the scenario in time order, a length whose clock the module can
// hold; the exit status of bad input or usage, or -1.
int CheckRun(const sim::RunOptions& run, sim::Scenario* scenario) {
    const sim::ModuleFiles& in = run.play.module;
    const std::string dome = in.dome.empty() ? common::JoinPath(sim::SkyFolder(in.files), "skybox.dff") : in.dome;
    if (!common::IsReadableFile(dome)) return BadInput("cannot read the dome model " + dome);
    std::string error;
    if (!sim::ReadScenario(run.play.scenario, scenario, &error)) return BadInput(error);
    if (!scenario->CheckOrder(run.fps, &error)) return BadInput(error);
    const long length = sim::RunFrames(run, *scenario);
    if (length <= 0) return BadInput("the run has no frames: " + run.play.scenario + " ends at once");
    const int64_t lastSecond =
        run.play.calendarTime >= 0 ? sim::CalendarTimeAt(run.play.calendarTime, run.fps, length - 1) : 0;
    if (lastSecond > sim::kCalendarTimeMax)
        return Usage("--calendar-time " + std::to_string(run.play.calendarTime) + ": the run's last frame would see " +
                     std::to_string(lastSecond) + ", past the module's 32-bit clock (" +
                     std::to_string(sim::kCalendarTimeMax) + " at most)");
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const sim::Locations where = sim::FindLocations(CELESTROVA_PROGRAM_BUILD_DIR);
    const std::string& assets = where.data;
    sim::UseModule(where.module);
    sim::UseDatabaseBuilder(where.databaseBuilder);
    sim::RunOptions run;
    run.play = sim::SampleDay(assets);
    run.out = "out/sim";
    const char* chartEnv = getenv("CELESTROVA_SIM_CHART");
    run.chartProgram = chartEnv && *chartEnv ? chartEnv : where.Part(kChartName, CELESTROVA_SIM_BUILD_CHART);
    const char* timelapseEnv = getenv("CELESTROVA_SIM_TIMELAPSE");
    run.timelapseProgram =
        timelapseEnv && *timelapseEnv ? timelapseEnv : where.Part(kTimelapseName, CELESTROVA_SIM_BUILD_TIMELAPSE);

    CLI::App app{
        "celestrova-sim: runs the real Celestrova module in a simulated game and shows the sky it draws.\n"
        "Without options it plays the sample day in " +
        assets +
        " and writes into out/sim/.\n"
        "It loads the module " +
        where.module + ", draws the chart with " + run.chartProgram + " and encodes the timelapse with " +
        run.timelapseProgram + "."};
    Words words;
    AddRunOptions(&app, &run, &words);
    if (int status = sim::ParseCommandLine(&app, argc, argv, Usage); status >= 0) return status;
    if (int status = ReadWords(words, &run); status >= 0) return status;

    // Inputs, all checked before anything is written.
    const sim::ModuleFiles& in = run.play.module;
    if (int status = CheckFiles(in); status >= 0) return status;

    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);

    if (words.check) {
        if (!in.dome.empty() && !common::IsReadableFile(in.dome))
            return BadInput("cannot read the dome model " + in.dome);
        return sim::RunCheck(in);
    }

    sim::Scenario scenario;
    if (int status = CheckRun(run, &scenario); status >= 0) return status;
    std::string error;
    if (!sim::PrepareOutputDirectory(run.out, &error)) return BadInput(error);
    return sim::RunSimulation(run, scenario);
}
