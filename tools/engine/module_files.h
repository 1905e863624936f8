// The files the module reads in a run: the game's files folder with its sky folder, the loader's
// settings folder, and a model file in place of the sky folder's dome.
#pragma once

#include <string>

namespace sim {

struct ModuleFiles {
    std::string files;     // the game's files folder, holding texdb/celestrova/
    std::string settings;  // the settings folder, holding Celestrova.SA (read; the module's writes go to a copy)
    std::string dome;      // a model file used as the dome instead of the files folder's skybox.dff; empty: that one
};

}  // namespace sim
