// A sky folder's PNGs made into the texture database beside them (or into another folder): one
// texture per PNG, named by the file's name without ".png", in the order of their names.
//
// Refused, with one line and before anything is written, what the game could not take: a name
// longer than 31 characters or holding a blank, a control character, '=' or '"'; two names with
// the same 32-bit hash; a side that is not a power of two (unless `resize`, which makes it the
// nearest one and says so); a side above 4096; a file that is not a readable PNG; a folder
// without a PNG.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "database.h"

namespace texdb {

// The encodings `build` chooses from: DXT1 for an opaque picture, DXT5 for one with alpha.
enum class Choice { kAuto, kDxt1, kDxt5 };

struct BuildOptions {
    Choice encoding = Choice::kAuto;
    bool resize = false;   // a side that is not a power of two is resized to the nearest one
    int jobs = 0;          // threads; 0: one per core
    bool scratch = false;  // the output is a scratch copy: not synced to disk (database_write.h)
};

// The largest side the tool writes.
const int kMaxSide = 4096;

struct Source {
    std::string name;           // the texture's name: the file's without ".png"
    std::string file;           // the file's path
    int width = 0, height = 0;  // as stored (after a resize)
    std::vector<uint8_t> rgba;
};

// Reads and checks every PNG of `folder`; false with one line naming the file and what is wrong.
// `notes` receives a line for each resize and each alpha an encoding drops.
bool ReadSources(const std::string& folder, const BuildOptions& options, std::vector<Source>* out,
                 std::vector<std::string>* notes, std::string* why);

// The database of the sources, named `name`.
void BuildDatabase(const std::vector<Source>& sources, const std::string& name, const BuildOptions& options,
                   Database* out);

// Writes the database into `outFolder`, made first if missing; false with one line.
bool WriteInto(const std::string& outFolder, const Database& db, const BuildOptions& options, std::string* why);

// Encodes the textures `names` of `db` anew from their PNGs in `folder`, every other texture kept
// as it is: for a database held in memory between changes of single PNGs (a front-end's), then
// written with WriteInto. False with one line when `db` does not hold exactly the folder's
// textures, a PNG does not read or its size is not the texture's (a whole build is
// needed then); `db` is unchanged then.
bool UpdateTextures(const std::string& folder, const std::vector<std::string>& names, const BuildOptions& options,
                    Database* db, std::vector<std::string>* notes, std::string* why);

// Rebuilds only the textures `names` of the database in `outFolder` from their PNGs in `folder`,
// taking every other texture's records as they are there; false with one line when that
// database does not hold exactly the folder's textures (a whole build is needed then).
bool RebuildTextures(const std::string& folder, const std::string& outFolder, const std::vector<std::string>& names,
                     const BuildOptions& options, std::vector<std::string>* notes, std::string* why);

}  // namespace texdb
