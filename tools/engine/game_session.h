// A game session: the real module loaded into the stand-in game with a sky folder and a settings
// file, stepped frame by frame by its caller. Each frame takes the scenario's state for it and
// gives back what the module drew and the day's values the game held.
#pragma once

#include <string>

#include "daymodel.h"
#include "frame_draws.h"
#include "module_files.h"
#include "playback.h"
#include "scratch_dir.h"

namespace sim {

// What one frame gave.
struct FrameResult {
    DayValues day;     // the day's values the game held for the frame
    FrameDraws draws;  // what the module drew
};

// The day's values for a state of the game.
DayValues Day(const GameState& state);

class GameSession {
public:
    GameSession() = default;
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // Lays out the module's folders (a copy of the settings file; the sky folder with `dome` in
    // place of its model when given, and with the texture database built when the folder holds
    // PNGs and none: sky_database.h) and loads the module; false with one line in *error.
    bool Start(const ModuleFiles& files, std::string* error);
    // The line saying that the session built the sky folder's database; empty when it did not.
    const std::string& databaseNote() const { return databaseNote_; }
    // Settings keys the module wrote at its start because the file missed them.
    int settingsAdded() const { return added_; }
    // Whether the module took a dome from its model file.
    bool hasDome() const;

    // Plays one frame at `fps` frames per game minute: the calendar clock at the frame, the game
    // passes the frame's time skips, takes its state and draws.
    FrameResult Play(const FrameInput& input, int fps);

private:
    ScratchDir scratch_;
    int added_ = 0;
    std::string databaseNote_;
};

}  // namespace sim
