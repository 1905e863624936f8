// What the texture manifest's reading makes of lines that a comment's first character skips, or
// that the section's words would match with their arguments the other way round: manifests of
// comments shaped like entries and like "skytexs" and "end" (with '#', '/', ';' and a NUL byte
// first), before, in and after the section, with the texture each slot ends with.
//
// probe: src/sky/manifest.cpp:52:76 statement: statement dropped: continue;
// probe: src/sky/manifest.cpp:54:27 argument: arguments line and "skytexs" of HasPrefix(...) swapped
// probe: src/sky/manifest.cpp:57:23 argument: arguments line and "end" of HasPrefix(...) swapped
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "module_sources.h"
#include "probe_loader.h"

namespace {

const char* const kNames[] = {"sky_fog", "sky_rain", "stars", "sky_sunny", "end", "skytexs", "#5", "x"};
const int kNameCount = (int)(sizeof(kNames) / sizeof(kNames[0]));
RwTexture textures[kNameCount];
char folder[64];

RwTexture* Find(const char* name) {
    for (int k = 0; k < kNameCount; k++)
        if (strcmp(kNames[k], name) == 0) return &textures[k];
    return nullptr;
}

const char* NameOf(const RwTexture* texture) {
    for (int k = 0; k < kNameCount; k++)
        if (texture == &textures[k]) return kNames[k];
    return texture == nullptr ? "-" : "?";
}

TextureDatabaseRuntime* Load(const char*, bool, TextureDatabaseFormat) { return (TextureDatabaseRuntime*)folder; }
void Register(TextureDatabaseRuntime*) {}

class Files : public ProbeLoader {
public:
    const char* GetFilesFolder() override { return folder; }
};

// The comment lines, each written before the section, in it, and with its first byte a NUL.
const char* const kComments[] = {
    "#skytexs",     "/skytexs", ";skytexs",    "#end", "/end", ";end", "# 1, sky_fog", "/2, sky_rain", ";3 stars",
    "#4,sky_sunny", "/ 5 end",  ";6, skytexs", "#",    "/",    ";",    "#7, #5",       "//8, x",       ";;9, sky_fog",
    "#10 sky_rain",
};

void Write(const char* path, const char* text, size_t size) {
    FILE* f = fopen(path, "wb");
    fwrite(text, 1, size, f);
    fclose(f);
}

void LoadAndPrint(const char* what, const char* text, size_t size) {
    char path[128];
    snprintf(path, sizeof path, "%s/texdb/celestrova/skyboxes.dat", folder);
    Write(path, text, size);
    for (int i = 0; i < SKYBOX_SLOT_COUNT; i++) aSkyboxes[i]->texture = nullptr;
    LoadSkyboxTextures();
    printf("%s:", what);
    for (int i = 0; i < SKYBOX_SLOT_COUNT; i++) printf(" %s", NameOf(aSkyboxes[i]->texture));
    printf("\n");
}

}  // namespace

int main() {
    strcpy(folder, "/tmp/celestrova-probe-XXXXXX");
    if (mkdtemp(folder) == nullptr) return 1;
    char path[128];
    snprintf(path, sizeof path, "%s/texdb", folder);
    mkdir(path, 0700);
    snprintf(path, sizeof path, "%s/texdb/celestrova", folder);
    mkdir(path, 0700);
    Files files;
    qrv = &files;
    TextureDatabaseLoad = Load;
    TextureDatabaseRegister = Register;
    TextureDatabaseUnregister = Register;
    TextureDatabaseGetTexture = Find;
    MakeSkyboxSlots();

    char text[512];
    for (const char* comment : kComments) {
        for (int nul = 0; nul < 2; nul++) {
            const char* line = comment;
            char withNul[32];
            size_t length = strlen(comment);
            if (nul) {
                // The comment's first byte a NUL: what fgets reads of such a line starts with it.
                withNul[0] = '\0';
                memcpy(withNul + 1, comment + 1, length);
                line = withNul;
            }
            size_t n = 0;
            // Before the section, in it and after its end, between entries that must stay.
            memcpy(text + n, line, length), n += length, text[n++] = '\n';
            n += (size_t)snprintf(text + n, sizeof text - n, "skytexs\n11, sky_fog\n");
            memcpy(text + n, line, length), n += length, text[n++] = '\n';
            n += (size_t)snprintf(text + n, sizeof text - n, "12, sky_rain\nend\n");
            memcpy(text + n, line, length), n += length, text[n++] = '\n';
            n += (size_t)snprintf(text + n, sizeof text - n, "13, stars\n");
            char what[64];
            snprintf(what, sizeof what, "%s%s", nul ? "NUL+" : "", comment + (nul ? 1 : 0));
            LoadAndPrint(what, text, n);
        }
    }
    snprintf(path, sizeof path, "%s/texdb/celestrova/skyboxes.dat", folder);
    unlink(path);
    snprintf(path, sizeof path, "%s/texdb/celestrova", folder);
    rmdir(path);
    snprintf(path, sizeof path, "%s/texdb", folder);
    rmdir(path);
    rmdir(folder);
    return 0;
}
