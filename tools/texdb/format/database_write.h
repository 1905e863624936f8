// Writing a database's four files into a folder so that no interruption leaves a set that reads as
// a database mixing old and new: every file is written in full under a temporary name first; then
// the old NAME.txt goes, the .tmb, .dat and .toc are renamed into place, and the new NAME.txt comes
// last. Until that last rename the folder has no NAME.txt, which the game (and ReadDatabase)
// requires before anything else; after it the set is the new one.
#pragma once

#include <string>

#include "database.h"

namespace texdb {

// Writes the database's files into `folder` (which must exist); false with one line. What is
// written is read back first (ParseDatabase), so nothing written is a set the reader refuses.
bool WriteDatabase(const std::string& folder, const Database& db, std::string* why);
// The same with the files made already.
bool WriteDatabaseFiles(const std::string& folder, const std::string& name, const DatabaseFiles& files,
                        std::string* why);

// Removes every temporary file still being written; safe to call from a signal handler.
void RemovePendingTemporaries();

}  // namespace texdb
