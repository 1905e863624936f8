// The texture manifest texdb/celestrova/skyboxes.dat: which texture of the "celestrova" database
// goes into which sky slot.
//
// Lines are read in pieces of at most 255 bytes; only the first byte decides a comment. Entries
// count only between the "skytexs" line and the first line starting with "end".
#include <stdio.h>
#include <string.h>

#include "loader/loader.h"
#include "sky/sky.h"

// Longest texture name the game's 32-byte name fields hold.
static const size_t MAX_TEXTURE_NAME = 31;

// Whether the line begins with the n bytes of prefix, as strncmp(line, prefix, n) == 0 tells;
// written out so that the module imports no string comparison beyond its fixed list.
static bool HasPrefix(const char* line, const char* prefix, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (line[i] != prefix[i]) return false;
        if (line[i] == '\0') return true;
    }
    return true;
}

// Slot index and texture name of an entry line; false for a line that is no usable entry.
static bool ParseEntry(const char* line, int* index, char* name) {
    // The name is read one character wider than a texture name may be, so that a longer one is
    // seen and dropped instead of cut or overflowing.
    if (sscanf(line, "%d, %32s", index, name) != 2 && sscanf(line, "%d %32s", index, name) != 2) return false;
    if (*index < 0 || *index >= SKYBOX_SLOT_COUNT) return false;
    return strlen(name) <= MAX_TEXTURE_NAME;
}

void LoadSkyboxTextures() {
    TextureDatabaseRuntime* database = TextureDatabaseLoad("celestrova", false, SKY_DATABASE_FORMAT);
    if (database == nullptr) return;
    // Name lookups find textures only while the database is registered.
    TextureDatabaseRegister(database);

    char path[256];  // a longer path is cut to its first 255 characters
    snprintf(path, sizeof(path), "%s/texdb/celestrova/skyboxes.dat", qrv->GetFilesFolder());
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        TextureDatabaseUnregister(database);
        return;
    }

    char line[256];
    bool inSection = false;
    while (fgets(line, sizeof(line), file) != nullptr) {
        char first = line[0];
        if (first == '#' || first == '/' || first == ';' || first == '\0') continue;
        if (!inSection) {
            if (HasPrefix(line, "skytexs", 7)) inSection = true;
            continue;
        }
        if (HasPrefix(line, "end", 3)) break;

        int index;
        char name[MAX_TEXTURE_NAME + 2];
        if (!ParseEntry(line, &index, name)) continue;
        // Stored even when not found: a later line for a slot overrides an earlier one.
        RwTexture* texture = TextureDatabaseGetTexture(name);
        aSkyboxes[index]->texture = texture;
        if (texture != nullptr) texture->filterAddressing = rwFILTERLINEAR;  // linear filter, both addressings 0
    }

    TextureDatabaseUnregister(database);
    fclose(file);
}
