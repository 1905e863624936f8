// The identity record the loader reads: four cut text fields and the four numbers of the version.
//
// The record lives in zeroed static storage, so a field the version parse does not reach keeps 0.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sdk/sdk.h"

// Copies as strncpy does with the field's size and then sets its last byte to NUL, so longer text
// is cut to the field (the bound of size - 1 leaves the same bytes).
static void CopyField(char* field, size_t size, const char* text) {
    strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

ModInfo::ModInfo(const char* modId, const char* modName, const char* modVersion, const char* modAuthor) {
    CopyField(id, sizeof(id), modId);
    CopyField(name, sizeof(name), modName);
    CopyField(version, sizeof(version), modVersion);
    CopyField(author, sizeof(author), modAuthor);

    // Only the ASCII capitals: bytes above 127 belong to multi-byte characters and stay as they are.
    for (char* p = id; *p != '\0'; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c >= 65 && c <= 90) *p = (char)(c | 0x20);
    }

    // Each attempt reads from the start of the text again; a failed one may already have written
    // the leading numbers, which the next attempt or the fallback writes again.
    if (sscanf(version, "%hu.%hu.%hu.%hu", &major, &minor, &revision, &build) == 4) return;
    if (sscanf(version, "%hu.%hu.%hu", &major, &minor, &revision) == 3) {
        build = 0;
        return;
    }
    if (sscanf(version, "%hu.%hu", &major, &minor) == 2) {
        revision = 0;
        build = 0;
        return;
    }
    // No attempt assigned minor, so it is left as the storage holds it.
    major = (uint16_t)atoi(version);
    revision = 0;
    build = 0;
}
