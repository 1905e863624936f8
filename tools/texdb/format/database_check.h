// What `celestrova-texdb check` and `celestrova-sim --check` say about a folder's database: the
// reader's refusal if it refuses it; else what the game would do otherwise than a sky maker
// means (errors) or may not expect (notes); and whether the database is older than the folder's
// PNGs.
#pragma once

#include <string>
#include <vector>

#include "database.h"

namespace texdb {

struct Finding {
    std::string file;
    int line = 0;  // of the txt; 0: the whole file
    bool error = false;
    std::string text;
};

// The findings about the database NAME in `folder`; `db` (may be null) receives it when it reads.
std::vector<Finding> CheckFolder(const std::string& folder, const std::string& name, Database* db = nullptr);
// The findings about a database that reads.
std::vector<Finding> CheckDatabase(const Database& db, const std::string& folder);

// The PNG files of a folder (any case of ".png"), in the order of their paths.
std::vector<std::string> PngFiles(const std::string& folder);
// The folder's PNGs modified after its database NAME was written (none without a database).
std::vector<std::string> NewerThanDatabase(const std::string& folder, const std::string& name);
// The PNGs of `pngFolder` modified after `file` was (none without the file).
std::vector<std::string> PngsNewerThan(const std::string& pngFolder, const std::string& file);

}  // namespace texdb
