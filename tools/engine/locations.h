// Where a front-end's parts are. Installed, everything lies relative to the executable: the
// sample data in share/celestrova/, the PC build of the module with the stand-in loader, game and
// log in lib/celestrova-sim/, the front-end's own parts where it says. Run from its build folder,
// the sample data is the source tree's and the module and the front-end's parts are the build's.
#pragma once

#include <string>

namespace sim {

struct Locations {
    std::string data;             // the sample data: files/, settings/, scenarios/
    std::string module;           // the module the front-end loads
    std::string databaseBuilder;  // celestrova-texdb, which builds a sky folder's PNGs (beside the front-end)
    std::string folder;           // the running executable's folder
    bool installed = false;       // found relative to the executable, not in its build folder

    // A part of the front-end's own: `installedPath` relative to the executable's folder once
    // installed, else `buildPath`.
    std::string Part(const std::string& installedPath, const std::string& buildPath) const;
};

// `buildFolder` is the front-end's folder in the build tree: run from anywhere else, or with the
// installed sample data beside it, the front-end counts as installed.
Locations FindLocations(const std::string& buildFolder);

}  // namespace sim
