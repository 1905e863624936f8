// The options every front-end takes, parsed one way: the files the module reads, the scenario
// played and the calendar time the module sees. The native studio server takes them as well, to
// hand them on to its worker.
#pragma once

#include <stdint.h>

#include <string>

#include "module_files.h"

namespace CLI {
class App;
}

namespace sim {

struct PlayOptions {
    ModuleFiles module;
    std::string scenario;       // the scenario file played
    int64_t calendarTime = -1;  // what the module's time() returns at frame 0; -1: the real clock
};

// The sample day of the sample data in `data`: its files and settings folders and day.scn.
PlayOptions SampleDay(const std::string& data);

// Adds --files, --settings, --scenario, --dome and --calendar-time to `app`, parsed into `options`,
// whose values are the defaults shown. A bad calendar time fails the parse (CLI::ValidationError)
// with one line.
void AddPlayOptions(CLI::App* app, PlayOptions* options);

// Parses the command line into `app`'s options: -1 when the program goes on; else the status to
// exit with, 0 after the help, or what `usage` returns once it has been told what was wrong.
int ParseCommandLine(CLI::App* app, int argc, char** argv, int (*usage)(const std::string& message));

}  // namespace sim
