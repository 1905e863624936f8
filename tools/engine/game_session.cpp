// The game session: the settings copy and the sky folder laid out in a scratch folder, the module
// loaded through the stand-in loader, and each frame's values set in the stand-in game before it
// draws its clouds, through which the module draws the sky.
#include "game_session.h"

#include <math.h>
#include <sys/stat.h>

#include "calendar.h"
#include "camera.h"
#include "file_read.h"
#include "file_write.h"
#include "module_globals.h"
#include "module_loader.h"
#include "paths.h"
#include "sky_database.h"
#include "sky_folder.h"
#include "standin/gtasa.h"
#include "standin/qrv.h"

namespace sim {

namespace {

void ApplyGame(const GameState& s, const DayValues& day, int fps) {
    gtasa_set_weather((uint16_t)s.oldWeather, (uint16_t)s.newWeather, (uint16_t)s.forced, s.interpolation);
    gtasa_set_weather_region((uint16_t)s.region);
    gtasa_set_wind(s.wind);
    gtasa_set_under_waterness(s.underWater);
    // The game's time step counts fiftieths of a second; a game minute lasts a second.
    gtasa_set_timer(s.autoStep ? 50.0f / fps : s.timeStep, s.timeScale);
    gtasa_set_month((uint8_t)s.month);
    gtasa_set_colours(day.colours);
    gtasa_set_sun_height(day.sunHeight);
    gtasa_set_day_night_balance(day.dayNight);
    gtasa_set_extra_colour(s.extraColour ? 1u : 0u);
    for (int i = 0; i < 111; i++) gtasa_set_cheat(i, s.cheats[i]);
    gtasa_set_camera_position(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2], 1);
    gtasa_set_far_clip(s.farClip);
    gtasa_set_camera_gate(s.gate);
}

bool CopySettings(const std::string& from, const std::string& to, std::string* error) {
    std::string source = common::JoinPath(from, "Celestrova.SA");
    if (!common::IsReadableFile(source)) return true;  // the module writes every default, as on first start
    std::string text;
    if (!common::ReadWholeFile(source, &text)) {
        *error = "cannot read " + source;
        return false;
    }
    return common::WriteFileAtomic(common::JoinPath(to, "Celestrova.SA"), text.data(), text.size(), error);
}

}  // namespace

DayValues Day(const GameState& s) {
    DayInput in;
    in.clockHours = fmod(s.clock / 60.0, 24.0);
    in.month = s.month;
    in.oldWeather = s.oldWeather;
    in.newWeather = s.newWeather;
    in.interpolation = s.interpolation;
    in.underWater = s.underWater;
    return ComputeDay(in);
}

bool GameSession::Start(const ModuleFiles& o, std::string* error) {
    // The module reads its settings from a copy, so that keys it adds do not change the user's file.
    if (!scratch_.Create(error)) return false;
    std::string settings = common::JoinPath(scratch_.path(), "settings");
    std::string files = o.files;
    if (mkdir(settings.c_str(), 0777) != 0) {
        *error = "cannot lay out " + settings;
        return false;
    }
    if (!CopySettings(o.settings, settings, error)) return false;
    // A folder of PNGs is built into a sky folder of the session's own.
    const bool build = NeedsDatabase(o.files);
    databaseNote_.clear();
    if (!o.dome.empty() || build) {
        files = common::JoinPath(scratch_.path(), "files");
        std::vector<std::string> replaced;
        if (!o.dome.empty()) replaced.push_back("skybox.dff");
        if (mkdir(files.c_str(), 0777) != 0 || !MirrorSkyFolder(o.files, files, replaced, error)) {
            if (error->empty()) *error = "cannot lay out " + files;
            return false;
        }
        if (!o.dome.empty() && !LinkDome(files, o.dome)) {
            *error = "cannot use the dome model " + o.dome;
            return false;
        }
        if (build && !BuildSkyDatabase(o.files, files, error)) return false;
        if (build) databaseNote_ = BuiltDatabaseNote(o.files);
    }
    if (!LoadModule(files, settings, error)) return false;
    added_ = 0;
    for (int i = qrv_call_find(0, "WriteValue"); i >= 0; i = qrv_call_find(i + 1, "WriteValue")) added_++;
    return true;
}

bool GameSession::hasDome() const { return ModuleDome() != nullptr; }

FrameResult GameSession::Play(const FrameInput& in, int fps) {
    SetCalendarFrame(in.frame);
    for (uint32_t minutes : in.skips) gtasa_run_pass_time(minutes);
    FrameResult out;
    out.day = Day(in.state);
    ApplyGame(in.state, out.day, fps);
    gtasa_events_clear();
    gtasa_run_frame();
    out.draws = CollectDraws();
    return out;
}

}  // namespace sim
