/*
 * Binds the command line's options straight to the fields of a PlayOptions and turns parse
 * failures into an exit status. Values already in the struct, such as those SampleDay derives from
 * a data folder, serve as defaults, so they must be filled in before AddPlayOptions runs.
 * ParseCommandLine then writes over them.
 */
#include "play_options.h"

#include <stdlib.h>

#include <CLI/CLI.hpp>

#include "calendar.h"

namespace sim {

namespace {

// A whole number of seconds since 1970 that the module's 32-bit clock can hold.
bool ParseCalendarTime(const std::string& text, int64_t* out) {
    // Digits only, so signs and spaces are refused; ten digits at most, so strtoll cannot overflow
    // 64 bits.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    int64_t value = strtoll(text.c_str(), nullptr, 10);
    if (value > kCalendarTimeMax) return false;
    *out = value;
    return true;
}

}  // namespace

PlayOptions SampleDay(const std::string& data) {
    PlayOptions o;
    o.module.files = data + "/files";
    o.module.settings = data + "/settings";
    o.scenario = data + "/scenarios/day.scn";
    return o;
}

// The options keep pointers into `o`, which must therefore outlive the parse.
void AddPlayOptions(CLI::App* app, PlayOptions* o) {
    // A folder as a shell completes it ("mysky/files/") names the same folder; the paths made from
    // it are then spelled alike everywhere (the studio matches the paths a change touched by them).
    const CLI::Validator noTrailingSlash(
        [](std::string& path) {
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            // The path was edited in place: "sky//" is now "sky", while a lone "/" stays.
            return std::string();
        },
        "");
    app->add_option("--files", o->module.files, "the game's files folder, holding texdb/celestrova/")
        ->type_name("DIR")
        ->transform(noTrailingSlash)
        ->capture_default_str();
    app->add_option("--settings", o->module.settings, "the settings folder, holding Celestrova.SA")
        ->type_name("DIR")
        ->transform(noTrailingSlash)
        ->capture_default_str();
    app->add_option("--scenario", o->scenario, "the scenario file to play")->type_name("FILE")->capture_default_str();
    app->add_option("--dome", o->module.dome,
                    "a model file to use as the dome instead of the files folder's skybox.dff")
        ->type_name("FILE");
    app->add_option_function<std::string>(
           "--calendar-time",
           [o](const std::string& text) {
               // A refused text leaves calendarTime as it was; the error thrown here is a
               // ParseError, so ParseCommandLine hands its message to `usage`.
               if (!ParseCalendarTime(text, &o->calendarTime))
                   throw CLI::ValidationError("--calendar-time must be a whole number of seconds from 0 to " +
                                              std::to_string(kCalendarTimeMax) + ": \"" + text + "\"");
           },
           "the calendar time the module sees at frame 0, in seconds since 1970; it moves on a second every game "
           "minute (default: the real clock)")
        ->type_name("SECONDS");
}

int ParseCommandLine(CLI::App* app, int argc, char** argv, int (*usage)(const std::string& message)) {
    try {
        app->parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it must be caught first, or asking for help
        // would end in `usage`.
        return app->exit(e);
    } catch (const CLI::ParseError& e) {
        return usage(e.what());
    }
    return -1;
}

}  // namespace sim
