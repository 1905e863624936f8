// The names of a sky manifest as the module reads them: in pieces of at most 255 bytes, a piece
// starting with '#', '/', ';' or NUL skipped; entries only between the piece starting "skytexs"
// and the first starting "end"; each "INDEX, NAME" or "INDEX NAME" with INDEX 0 to 20 and a NAME
// of at most 31 characters.
#include <stdio.h>
#include <string.h>

#include "sky_pack.h"

namespace texdb {

bool ManifestNames(const std::string& path, std::vector<ManifestName>* out) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return false;
    char piece[256];
    bool inSection = false;
    int line = 1;
    while (fgets(piece, sizeof piece, f)) {
        const int at = line;
        const size_t n = strlen(piece);
        if (n && piece[n - 1] == '\n') line++;
        if (piece[0] == '#' || piece[0] == '/' || piece[0] == ';' || piece[0] == '\0') continue;
        if (!inSection) {
            inSection = strncmp(piece, "skytexs", 7) == 0;
            continue;
        }
        if (strncmp(piece, "end", 3) == 0) break;
        int index = 0;
        char name[33];
        if (sscanf(piece, "%d, %32s", &index, name) != 2 && sscanf(piece, "%d %32s", &index, name) != 2) continue;
        if (index < 0 || index > 20 || strlen(name) > 31) continue;
        out->push_back({at, name});
    }
    fclose(f);
    return true;
}

}  // namespace texdb
