// Writing a database's four files into a folder so that no interruption leaves a set that reads as
// a database mixing old and new: every file is written in full under a temporary name first; then
// the old NAME.txt goes (and the old .tmb, .dat and .toc after it), the new .tmb, .dat and .toc are
// renamed into place, and the new NAME.txt comes last. Until that last rename the folder has no
// NAME.txt, which the game (and ReadDatabase) requires before anything else; after it the set is
// the new one.
#pragma once

#include <string>

#include "database.h"

namespace texdb {

// kDurable: each file and the folder are synced to disk before the next step; kScratch: not (a
// copy of the engine's own, which no crash of the machine outlives).
enum class Sync { kDurable, kScratch };

// Writes the database's files into `folder` (which must exist); false with one line. What is
// written is read back first (ParseDatabase), so nothing written is a set the reader refuses.
bool WriteDatabase(const std::string& folder, const Database& db, std::string* why, Sync sync = Sync::kDurable);
// The same with the files made already.
bool WriteDatabaseFiles(const std::string& folder, const std::string& name, const DatabaseFiles& files,
                        std::string* why, Sync sync = Sync::kDurable);

}  // namespace texdb
