// The texture manifest: arbitrary file content as texdb/celestrova/skyboxes.dat through the
// module's LoadSkyboxTextures(), with the sample texture database.
//
// Checked after every load: the slot table still holds the same 21 records; every slot's texture
// is null or a texture of the database, with its filter-and-addressing word set to 2; the
// database was registered once and unregistered once, after the last lookup; the file was closed
// (the lowest free file descriptor is the same as before the load).
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fuzz_env.h"
#include "sky/sky.h"

namespace {

SkyboxSlot** g_slots;
SkyboxSlot* g_records[SKYBOX_SLOT_COUNT];
void (*g_loadTextures)();
RwTexture* g_known[16];
int g_knownCount;
std::string g_manifestPath;

// The database is the same for every input: loaded once, through the game's own Load, which
// hands the same database back on every later call, as the game does with a name it has loaded.
typedef TextureDatabaseRuntime* LoadFn(const char* name, bool fullyLoad, TextureDatabaseFormat format);
LoadFn* g_gameLoad;
TextureDatabaseRuntime* g_database;

TextureDatabaseRuntime* CachedLoad(const char* name, bool fullyLoad, TextureDatabaseFormat format) {
    FUZZ_CHECK(name && strcmp(name, "celestrova") == 0, "the module loads the database \"%s\"", name ? name : "(null)");
    if (!g_database) g_database = g_gameLoad(name, fullyLoad, format);
    return g_database;
}

int LowestFreeFd() {
    int fd = open("/dev/null", O_RDONLY);
    FUZZ_CHECK(fd >= 0, "cannot open /dev/null");
    close(fd);
    return fd;
}

bool Known(const RwTexture* texture) {
    for (int i = 0; i < g_knownCount; ++i)
        if (g_known[i] == texture) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::LoadModule(fuzz::Setup());
    g_slots = fuzz::Global<SkyboxSlot*>("aSkyboxes");
    for (int i = 0; i < SKYBOX_SLOT_COUNT; ++i) {
        g_records[i] = g_slots[i];
        FUZZ_CHECK(g_records[i], "slot %d has no record after the game's third stage", i);
    }
    g_loadTextures = fuzz::Function<void()>("_Z18LoadSkyboxTexturesv");
    g_manifestPath = fuzz::TexdbDir() + "/skyboxes.dat";

    LoadFn** binding = fuzz::Global<LoadFn*>("TextureDatabaseLoad");
    g_gameLoad = *binding;
    *binding = CachedLoad;

    // The database's textures, as the game finds them while it is registered.
    typedef void DatabaseFn(TextureDatabaseRuntime*);
    typedef RwTexture* GetTextureFn(const char*);
    auto reg = reinterpret_cast<DatabaseFn*>(fuzz::GameSymbol("_ZN22TextureDatabaseRuntime8RegisterEPS_"));
    auto unreg = reinterpret_cast<DatabaseFn*>(fuzz::GameSymbol("_ZN22TextureDatabaseRuntime10UnregisterEPS_"));
    auto get = reinterpret_cast<GetTextureFn*>(fuzz::GameSymbol("_ZN22TextureDatabaseRuntime10GetTextureEPKc"));
    TextureDatabaseRuntime* db = CachedLoad("celestrova", false, (TextureDatabaseFormat)1);
    FUZZ_CHECK(db, "the sample database does not load");
    reg(db);
    for (int i = 0; i < fuzz::kTextureCount; ++i) {
        RwTexture* t = get(fuzz::kTextureNames[i]);
        FUZZ_CHECK(t, "the sample database lacks %s", fuzz::kTextureNames[i]);
        g_known[g_knownCount++] = t;
    }
    unreg(db);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile(g_manifestPath, data, size);
    for (int i = 0; i < SKYBOX_SLOT_COUNT; ++i) g_slots[i]->texture = nullptr;
    for (int i = 0; i < g_knownCount; ++i) g_known[i]->filterAddressing = 0x1106;
    gtasa_events_clear();
    qrv_calls_clear();

    int lowestFreeFd = LowestFreeFd();
    g_loadTextures();
    FUZZ_CHECK(LowestFreeFd() == lowestFreeFd, "the manifest was left open");

    for (int i = 0; i < SKYBOX_SLOT_COUNT; ++i) {
        FUZZ_CHECK(g_slots[i] == g_records[i], "slot %d's record was replaced", i);
        RwTexture* t = g_slots[i]->texture;
        FUZZ_CHECK(!t || Known(t), "slot %d holds %p, no texture of the database", i, (void*)t);
        FUZZ_CHECK(!t || t->filterAddressing == 2, "slot %d's texture has filter word 0x%x", i,
                   t ? t->filterAddressing : 0);
    }
    int registers = 0, unregisters = 0, lastLookup = -1, unregisterAt = -1;
    for (int i = 0; i < gtasa_event_count(); ++i) {
        const GtasaEvent* e = gtasa_event_get(i);
        if (e->kind != GE_TEXDB) continue;
        if (strcmp(e->name, "register") == 0) ++registers;
        if (strcmp(e->name, "unregister") == 0) ++unregisters, unregisterAt = i;
        if (strcmp(e->name, "gettexture") == 0) lastLookup = i;
    }
    FUZZ_CHECK(registers == 1 && unregisters == 1, "the database was registered %d times and unregistered %d times",
               registers, unregisters);
    FUZZ_CHECK(lastLookup < unregisterAt, "a texture was looked up after the database was unregistered");
    return 0;
}
