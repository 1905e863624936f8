// Where the simulator's parts are. Installed, everything lies relative to the executable: the
// sample data in share/celestrova/, the PC build of the module with the stand-in loader, game and
// log in lib/celestrova-sim/, the chart drawer and the timelapse encoder beside it. Run from its
// build folder, the sample data is the source tree's and the module and the helpers are the build's.
#pragma once

#include <string>

namespace sim {

struct Locations {
    std::string data;        // the sample data: files/, settings/, scenarios/
    std::string module;      // the module the simulator loads
    std::string chart;       // the chart drawer
    std::string timelapse;   // the timelapse encoder
    bool installed = false;  // found relative to the executable, not in its build folder
};

Locations FindLocations();
// The folder of the running executable.
std::string ExecutableFolder();

}  // namespace sim
