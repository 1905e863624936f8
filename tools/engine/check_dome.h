// celestrova-sim --check on the dome model: what the module made of texdb/celestrova/skybox.dff
// at the game's start. The module is the judge: whether it draws a sky at all is seen in one
// frame; why it does not is read off what the game saw it do (the stream it opened, the clump
// chunk it looked for, the clump it read) and the model the game holds.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct DomeFinding {
    bool error;
    std::string text;
};

// Call once the module has been loaded and the game has run its initialisation, before anything
// else drives the game: errors for every cause of no sky, notes for what the dome holds. `model`
// is the file the game was given, to tell a missing file from one it cannot open.
std::vector<DomeFinding> JudgeDome(const std::string& model);

}  // namespace sim
