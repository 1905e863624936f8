// The check: what the module will make of a texture manifest, a settings file and a dome model.
//
// The module itself is the judge: it reads the manifest and the settings in the stand-in game
// while the checker watches which names it looks up, which slots it fills and which values it
// reads. The checker only finds the line of each finding and puts the reason into words.
#pragma once

#include <string>
#include <vector>

#include "module_files.h"

namespace sim {

struct CheckFinding {
    std::string file;
    int line;  // 0: the whole file
    bool error;
    std::string text;
    std::vector<int> slots;  // the sky slots it is about, if any
};

struct CheckResult {
    std::vector<CheckFinding> findings;  // per file in line order, whole-file findings after
    int errors = 0;
    std::string manifest, settings, dome;  // the files judged
};

// Has the module judge the files (the dome: `files.dome`, else the files folder's skybox.dff);
// false with one line in *error when it cannot.
bool CheckFiles(const ModuleFiles& files, CheckResult* out, std::string* error);

}  // namespace sim
