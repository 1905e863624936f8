// The folder of sky files under a game's files folder (texdb/celestrova/), and the mirrors of it
// the engine lays out, in which some files are the engine's own.
#pragma once

#include <string>
#include <vector>

namespace sim {

// The path of the folder of sky files under a files folder.
std::string SkyFolder(const std::string& files);

// Lays out a files folder in `dir` whose texdb/celestrova/ holds links to every entry of the
// source's, except the names in `replaced` (which the caller writes or links itself).
bool MirrorSkyFolder(const std::string& sourceFiles, const std::string& dir, const std::vector<std::string>& replaced,
                     std::string* error);

// Puts the model file `dome` into a files folder laid out by MirrorSkyFolder without its
// skybox.dff, as that skybox.dff; false when it cannot.
bool LinkDome(const std::string& dir, const std::string& dome);

}  // namespace sim
