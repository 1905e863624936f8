// The fuzz targets' shared set-up: the sample sky in a folder of its own, and the module loaded
// through the stand-in loader.
#include "fuzz_env.h"

#include <float.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "database.h"
#include "database_write.h"
#include "dome_writer.h"

namespace fs = std::filesystem;

namespace fuzz {

// LoadModule writes one texture per name in this order, and the index picks its colour. Red is 40
// * index, so the seventh name gets 240 and an eighth would wrap past 255. manifest_fuzz.cpp keeps
// them in an array of 16.
const char* const kTextureNames[] = {"sky_sunny", "sky_cloudy", "sky_rain", "sky_fog",
                                     "sky_storm", "sky_sand",   "stars"};
const int kTextureCount = sizeof(kTextureNames) / sizeof(kTextureNames[0]);

// Rows 12 and 19 name textures absent from kTextureNames, which exercises a failed lookup.
const char* const kSampleManifest =
    "# the sample sky\n"
    "skytexs\n"
    "0, sky_sunny\n"
    "1, sky_sunny\n"
    "2, sky_cloudy\n"
    "3 sky_cloudy\n"
    "4, sky_fog\n"
    "5, sky_sunny\n"
    "6, sky_cloudy\n"
    "7, sky_storm\n"
    "8, sky_rain\n"
    "9, sky_fog\n"
    "10, sky_sunny\n"
    "11, sky_cloudy\n"
    "12, not_in_the_database\n"
    "13, sky_sunny\n"
    "14, sky_cloudy\n"
    "15, sky_rain\n"
    "16, sky_storm\n"
    "17, sky_sunny\n"
    "18, sky_sand\n"
    "19, missing_too\n"
    "20, stars\n"
    "end\n";

namespace {

// Empty until LoadModule has made the folder, so it doubles as the mark that loading has begun.
std::string g_root;
std::string g_files;
std::string g_texdb;

// Runs at normal exit only: abort() skips atexit handlers, so a broken check leaves the folder
// behind. The error_code overload keeps a failed removal from throwing during exit.
void RemoveRoot() {
    if (g_root.empty()) return;
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

}  // namespace

void Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "\n==== fuzz invariant broken: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    fflush(stderr);
    abort();
}

const std::string& FilesDir() { return g_files; }
const std::string& TexdbDir() { return g_texdb; }

// Replaces whatever the file held; with size 0 it leaves an empty file and does not touch data.
// The fclose result counts because buffered bytes may fail to reach the file only then.
void WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    FUZZ_CHECK(f, "cannot write %s", path.c_str());
    if (size) FUZZ_CHECK(fwrite(data, 1, size, f) == size, "cannot write %s", path.c_str());
    FUZZ_CHECK(fclose(f) == 0, "cannot write %s", path.c_str());
}

void LoadModule(const Setup& setup) {
    FUZZ_CHECK(g_root.empty(), "the module is loaded once per process");
    // Memory rather than disk where the machine has it: most targets write a file per input, and
    // on a disk file system closing a rewritten file waits for it to be written out.
    const char* tmp = getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string folder = tmp && *tmp ? tmp : fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string templ = folder + "/celestrova-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so templ holds the real folder name afterwards.
    FUZZ_CHECK(mkdtemp(&templ[0]), "cannot make a folder from %s", templ.c_str());
    g_root = templ;
    atexit(RemoveRoot);
    g_files = g_root + "/files";
    g_texdb = g_files + "/texdb/celestrova";
    fs::create_directories(g_texdb);
    fs::create_directories(g_root + "/settings");

    // Small textures of distinct colours in the game's database format.
    texdb::Database db;
    db.name = "celestrova";
    for (int i = 0; i < kTextureCount; ++i) {
        std::vector<uint8_t> rgba(4 * 4 * 4);
        for (int p = 0; p < 16; ++p) {
            // Texture 2, for example, has red 80 and green 195 throughout, with blue rising from 0
            // to 240 over its 16 texels.
            rgba[p * 4 + 0] = static_cast<uint8_t>(40 * i);
            rgba[p * 4 + 1] = static_cast<uint8_t>(255 - 30 * i);
            rgba[p * 4 + 2] = static_cast<uint8_t>(p * 16);
            rgba[p * 4 + 3] = 255;
        }
        texdb::AddRgbaTexture(&db, kTextureNames[i], 4, 4, rgba);
    }
    std::string why;
    FUZZ_CHECK(texdb::WriteDatabase(g_texdb, db, &why), "cannot write the texture database: %s", why.c_str());
    if (setup.manifest) WriteFile(g_texdb + "/skyboxes.dat", setup.manifest, strlen(setup.manifest));
    if (setup.dome) {
        std::string path = g_texdb + "/skybox.dff";
        FUZZ_CHECK(WriteDomeModel(path.c_str(), 12, "sky_sunny"), "cannot write %s", path.c_str());
    }

    // The folders are set before the load because the module's start-up code runs inside it.
    qrv_set_files_folder(g_files.c_str());
    qrv_set_settings_folder((g_root + "/settings").c_str());
    gtasa_set_files_folder(g_files.c_str());
    FUZZ_CHECK(qrv_load_all(CELESTROVA_MODULE_PATH), "the loader could not load %s", CELESTROVA_MODULE_PATH);
    // Reads the recorded calls, so it must come before qrv_calls_clear below.
    FUZZ_CHECK(qrv_call_find(0, "InstallHook") >= 0, "the module installed no hooks");
    if (setup.init3) gtasa_run_init3(nullptr);
    qrv_calls_clear();
    gtasa_events_clear();
    standin_log_clear();
}

// The name is the mangled one for C++ functions. Nothing checks the type that Global or Function
// casts the result to.
void* Symbol(const char* name) {
    void* p = qrv_module_symbol(name);
    FUZZ_CHECK(p, "the module exports no %s", name);
    return p;
}

void* GameSymbol(const char* name) {
    void* p = qrv_game_symbol(name);
    FUZZ_CHECK(p, "the game exports no %s", name);
    return p;
}

// ---- Reader ----

uint8_t Reader::U8() { return p_ < end_ ? *p_++ : 0; }

// Low byte first: 34 12 gives 0x1234. The separate statement fixes the order of the two reads.
uint16_t Reader::U16() {
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | U8() << 8);
}

uint32_t Reader::U32() {
    uint32_t lo = U16();
    return lo | static_cast<uint32_t>(U16()) << 16;
}

// The first byte selects: 0 to 27 a hard value, 28 to 223 a point in the range, 224 and up raw
// bits. With 0 to 360, byte 67 gives 39 / 195 = 0.2, hence 72. Exhausted input selects entry 0, so
// 0.0f must stay first; adding entries changes what existing inputs mean.
float Reader::Float(float lo, float hi) {
    static const float kHard[] = {
        0.0f,     -0.0f,   1.0f,    -1.0f, 0.5f,        NAN,    -NAN,        INFINITY, -INFINITY, FLT_MAX,
        -FLT_MAX, FLT_MIN, 1e-45f,  0.4f,  0.40000004f, 160.0f, 160.00002f,  0.2f,     0.01f,     360.0f,
        255.0f,   1000.0f, 1010.0f, 1e7f,  1e30f,       -1e30f, 16777216.0f, 4e9f,
    };
    const unsigned kHardCount = sizeof(kHard) / sizeof(kHard[0]);
    unsigned selector = U8();
    if (selector < kHardCount) return kHard[selector];
    if (selector < 224) {
        // 0 .. 1 over the natural range, both ends included.
        float t = static_cast<float>(selector - kHardCount) / static_cast<float>(223 - kHardCount);
        return lo + (hi - lo) * t;
    }
    uint32_t bits = U32();
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// The cut to Left() keeps p_ from passing end_, which Left() relies on for its unsigned result.
std::string Reader::Bytes(size_t n) {
    if (n > Left()) n = Left();
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
}

// Bytes FF 2C 01 ask for 300 characters; a length of exactly 255 needs this long form too.
std::string Reader::String() {
    size_t n = U8();
    if (n == 255) n = U16() % 1024;
    return Bytes(n);
}

}  // namespace fuzz
