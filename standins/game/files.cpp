// The game's file layer: relative names resolve against the files folder a test or tool chooses.
#include <stdio.h>

#include "engine.h"

namespace {

char filesFolder[4096] = ".";  // "." until a folder is set
// Folder, separator and a relative name as long as the folder: snprintf cuts anything longer.
char resolvedPath[2 * sizeof(filesFolder) + 2];

}  // namespace

void gtasa_set_files_folder(const char* path) { snprintf(filesFolder, sizeof(filesFolder), "%s", path ? path : "."); }

const char* game_file_path(const char* relative) {
    snprintf(resolvedPath, sizeof(resolvedPath), "%s/%s", filesFolder, relative ? relative : "");
    return resolvedPath;
}
