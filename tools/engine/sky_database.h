// The sky folder's texture database as the engine hands it to the module. A sky folder that holds
// celestrova.txt is loaded as it is (a pack from anywhere, read by the game's rules); one that
// holds PNGs and no database is built first, by celestrova-texdb, into a files folder of the
// engine's own whose sky folder links every other file of the user's: the user's folder is not
// written.
#pragma once

#include <string>

namespace sim {

// The celestrova-texdb program that builds a folder of PNGs.
void UseDatabaseBuilder(const std::string& program);
const std::string& DatabaseBuilder();

// Whether the sky folder of `files` holds PNGs and no database, so that the engine builds one.
bool NeedsDatabase(const std::string& files);

// Builds the sky folder of `files` into the sky folder of `dir` (laid out by MirrorSkyFolder);
// false with the builder's line (the PNG it refuses and why) in *error.
bool BuildSkyDatabase(const std::string& files, const std::string& dir, std::string* error);

// The line a front-end prints when it has built the database of the sky folder of `files`.
std::string BuiltDatabaseNote(const std::string& files);
// The check's note on such a sky folder, checked with the database built from it.
std::string CheckedWithBuiltNote(const std::string& files);

}  // namespace sim
