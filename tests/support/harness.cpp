// The module suites' harness.
#include "harness.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "database_write.h"
#include "dome_writer.h"

namespace fs = std::filesystem;

const char* const kModulePath = CELESTROVA_MODULE_PATH;
const char* const kSettingsFile = "settings/Celestrova.SA";

ModuleHarness::ModuleHarness() {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/celestrova-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer. On failure
    // root_ stays empty, which the destructor takes as nothing to remove.
    if (!mkdtemp(&templ[0])) {
        ADD_FAILURE() << "cannot make a folder from " << templ;
        return;
    }
    root_ = templ;
    fs::create_directories(FilesDir());
    fs::create_directories(SettingsDir());

    qrv_set_files_folder(FilesDir().c_str());
    qrv_set_settings_folder(SettingsDir().c_str());
    gtasa_set_files_folder(FilesDir().c_str());
    qrv_faults_clear();
    qrv_calls_clear();
    gtasa_events_clear();
    standin_log_clear();
}

ModuleHarness::~ModuleHarness() {
    if (root_.empty()) return;
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

static void MakeParent(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
}

void ModuleHarness::WriteFile(const std::string& rel, const std::string& text) const {
    std::string path = Path(rel);
    MakeParent(path);
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

void ModuleHarness::WriteTexture(const std::string& rel, const std::string& name, int w, int h,
                                 const std::vector<uint8_t>& rgba) {
    // Four bytes a pixel: a 4x2 texture needs 32. The sides are widened before multiplying, so the
    // product is not worked out in int.
    if (rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        ADD_FAILURE() << "WriteTexture " << rel << "/" << name << ": " << rgba.size() << " bytes for " << w << "x" << h;
        return;
    }
    // Without its trailing slashes, "a/b/" shares one database entry with "a/b", and filename()
    // below gives "b" instead of an empty name.
    std::string folder = Path(rel);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    fs::create_directories(folder);
    // Kept between calls: a second texture for the same folder joins the first, and the database
    // is written again with both.
    texdb::Database& db = databases_[folder];
    db.name = fs::path(folder).filename().string();
    texdb::AddRgbaTexture(&db, name, w, h, rgba);
    std::string why;
    if (!texdb::WriteDatabase(folder, db, &why)) ADD_FAILURE() << "cannot write the texture database: " << why;
}

void ModuleHarness::WriteTexture(const std::string& rel, const std::string& name, int w, int h, uint8_t r, uint8_t g,
                                 uint8_t b, uint8_t a) {
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, a});
    WriteTexture(rel, name, w, h, rgba);
}

void ModuleHarness::WriteDome(const std::string& rel, int segments, const char* textureName) const {
    std::string path = Path(rel);
    MakeParent(path);
    if (!WriteDomeModel(path.c_str(), segments, textureName)) ADD_FAILURE() << "cannot write " << path;
}

std::string ModuleHarness::ReadFile(const std::string& rel) const {
    // A missing file reads as empty text; Exists tells the two apart.
    std::ifstream in(Path(rel), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ModuleHarness::Exists(const std::string& rel) const { return fs::exists(Path(rel)); }

std::vector<std::string> ModuleHarness::List(const std::string& rel) const {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Path(rel), ec)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets a test compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool ModuleHarness::LoadAll(const char* modulePath) {
    bool ok = qrv_load_all(modulePath) != 0;
    EXPECT_TRUE(ok) << "the loader could not load " << modulePath << " (see stderr)";
    return ok;
}

bool ModuleHarness::Open(const char* modulePath) {
    bool ok = qrv_load_game() != nullptr;
    EXPECT_TRUE(ok) << "the loader could not open the game (see stderr)";
    // Tried even if the game failed to open, so one run reports both failures.
    bool opened = qrv_open_module(modulePath) != nullptr;
    EXPECT_TRUE(opened) << "the loader could not open " << modulePath << " (see stderr)";
    return ok && opened;
}

void* ModuleHarness::Symbol(const char* name) {
    if (void* p = qrv_module_symbol(name)) return p;
    ADD_FAILURE() << "the module exports no global " << name;
    // Zeroed memory instead of null lets a test that reads through the pointer carry on after the
    // failure. The block is shared, so two missing names get the same address.
    alignas(16) static unsigned char scratch[kScratchSize];
    memset(scratch, 0, sizeof scratch);
    return scratch;
}

std::vector<const QrvCall*> ModuleHarness::Calls(const char* op) {
    std::vector<const QrvCall*> calls;
    for (int i = 0; i < qrv_call_count(); ++i) {
        const QrvCall* call = qrv_call_get(i);
        // A null op matches every call, in recorded order.
        if (!op || strcmp(call->op, op) == 0) calls.push_back(call);
    }
    return calls;
}

std::vector<const GtasaEvent*> ModuleHarness::Events(int kind, const char* name) {
    std::vector<const GtasaEvent*> events;
    for (int i = 0; i < gtasa_event_count(); ++i) {
        const GtasaEvent* event = gtasa_event_get(i);
        // Kind 0 and a null name each match everything; given together, both conditions must hold.
        if ((kind == 0 || event->kind == kind) && (!name || strcmp(event->name, name) == 0)) events.push_back(event);
    }
    return events;
}

std::vector<const StandinLogLine*> ModuleHarness::LogLines() {
    std::vector<const StandinLogLine*> lines;
    for (int i = 0; i < standin_log_count(); ++i) lines.push_back(standin_log_get(i));
    return lines;
}

// Returns the first line that contains the part, or null if none does.
const StandinLogLine* ModuleHarness::FindLog(const char* part) {
    for (int i = 0; i < standin_log_count(); ++i)
        if (strstr(standin_log_get(i)->text, part)) return standin_log_get(i);
    return nullptr;
}
