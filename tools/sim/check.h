// celestrova-sim --check: what the module will make of a texture manifest, a settings file and a
// dome model.
//
// The module itself is the judge: it reads the manifest and the settings in the stand-in game
// while the checker watches which names it looks up, which slots it fills and which values it
// reads. The checker only finds the line of each finding and puts the reason into words.
#pragma once

#include <string>

namespace sim {

struct CheckOptions {
    std::string files;     // files folder holding texdb/celestrova/
    std::string settings;  // settings folder holding Celestrova.SA
    std::string dome;      // a model file judged instead of the files folder's skybox.dff
};

// Prints one line per finding ("FILE:LINE: error: ..." or "...: note: ...") and a summary on
// stdout; 0 when there is no error, 1 otherwise.
int RunCheck(const CheckOptions& options);

}  // namespace sim
