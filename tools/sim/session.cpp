// Loading the module through the stand-in loader, and reading back what the game drew.
#include "session.h"

#include <dirent.h>
#include <ftw.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "files.h"
#include "standin/log.h"
#include "standin/qrv.h"

namespace sim {

namespace {

std::string g_module;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

}  // namespace

ScratchDir::~ScratchDir() {
    if (!path_.empty()) nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool ScratchDir::Create(std::string* error) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/celestrova-sim.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        *error = "cannot create a scratch folder under " + pattern.substr(0, pattern.rfind('/'));
        return false;
    }
    path_ = buf.data();
    return true;
}

std::string SkyFolder(const std::string& files) { return JoinPath(files, "texdb/celestrova"); }

bool MirrorSkyFolder(const std::string& sourceFiles, const std::string& dir, const std::vector<std::string>& replaced,
                     std::string* error) {
    std::string target = SkyFolder(dir);
    if (mkdir(JoinPath(dir, "texdb").c_str(), 0777) != 0 || mkdir(target.c_str(), 0777) != 0) {
        *error = "cannot lay out " + target;
        return false;
    }
    std::string source = SkyFolder(sourceFiles);
    char real[PATH_MAX];
    if (!realpath(source.c_str(), real)) {
        *error = "cannot read " + source;
        return false;
    }
    DIR* d = opendir(real);
    if (!d) {
        *error = "cannot read " + source;
        return false;
    }
    bool ok = true;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool skip = false;
        for (const std::string& r : replaced) skip = skip || r == name;
        if (skip) continue;
        if (symlink(JoinPath(real, name).c_str(), JoinPath(target, name).c_str()) != 0) ok = false;
    }
    closedir(d);
    if (!ok) *error = "cannot lay out " + target;
    return ok;
}

void UseModule(const std::string& path) { g_module = path; }

bool LinkDome(const std::string& dir, const std::string& dome) {
    char real[PATH_MAX];
    return realpath(dome.c_str(), real) && symlink(real, JoinPath(SkyFolder(dir), "skybox.dff").c_str()) == 0;
}

bool LoadModule(const std::string& filesFolder, const std::string& settingsFolder, std::string* error) {
    standin_log_set_echo(1);
    qrv_set_files_folder(filesFolder.c_str());
    qrv_set_settings_folder(settingsFolder.c_str());
    if (!IsReadableFile(g_module)) {
        *error = "cannot read the module " + g_module;
        return false;
    }
    if (!qrv_load_all(g_module.c_str())) {
        *error = "the loader could not load " + g_module;
        return false;
    }
    // The game's third initialisation stage, where the module takes its slots, textures and dome.
    gtasa_run_init3(nullptr);
    return true;
}

void* ModuleGlobal(const char* name) { return qrv_module_symbol(name); }

const void* ModuleDome() {
    void* const* p = static_cast<void* const*>(ModuleGlobal("pSkyAtomic"));
    return p ? *p : nullptr;
}

SlotRecord** ModuleSlots() { return static_cast<SlotRecord**>(ModuleGlobal("aSkyboxes")); }

void MatrixRotationScale(const float m[4][3], float* rotation, float* scaleXY, float* scaleZ) {
    // Rows are right, up, at: turned about z, the right row is (cos a, sin a, 0) times the scale.
    float rx = m[0][0], ry = m[0][1];
    // In double, as the stand-in game turns its frames: atan2f's last bit differs between C
    // libraries (i386's and armel's glibc), which would make the traces of two builds of the
    // module differ where the module does not.
    float a = (float)(atan2((double)ry, (double)rx) * (180.0 / 3.14159265358979));
    if (a < 0.0f) a += 360.0f;
    *rotation = a;
    *scaleXY = sqrtf(rx * rx + ry * ry + m[0][2] * m[0][2]);
    *scaleZ = sqrtf(m[2][0] * m[2][0] + m[2][1] * m[2][1] + m[2][2] * m[2][2]);
}

FrameDraws CollectDraws() {
    FrameDraws out;
    std::vector<GtasaDraw> weather;
    for (int i = gtasa_event_find(0, GE_DRAW, nullptr); i >= 0; i = gtasa_event_find(i + 1, GE_DRAW, nullptr)) {
        const GtasaDraw& d = gtasa_event_get(i)->draw;
        out.all.push_back(d);
        if (d.fullAmbient)
            out.stars.push_back(d);
        else
            weather.push_back(d);
    }
    if (weather.size() >= 2) {
        out.previous.push_back(weather[0]);
        for (size_t i = 1; i < weather.size(); i++) out.next.push_back(weather[i]);
    } else if (weather.size() == 1) {
        // A lone weather pass is the previous weather's when it has the module's previous-weather
        // scale; the next weather's dome is 5 % larger.
        static const float* oldScale = static_cast<const float*>(ModuleGlobal("oldSkyboxScale"));
        float rot, xy, z;
        MatrixRotationScale(weather[0].matrix, &rot, &xy, &z);
        bool previous = oldScale && fabsf(xy - oldScale[0]) <= fabsf(oldScale[0]) * 1e-4f;
        (previous ? out.previous : out.next).push_back(weather[0]);
    }
    return out;
}

bool AtomicMesh(const void* atomic, MeshData* out) {
    static std::mutex mutex;  // the timelapse draws on a thread of its own
    std::lock_guard<std::mutex> lock(mutex);
    static std::map<const void*, MeshData> cache;
    auto it = cache.find(atomic);
    if (it != cache.end()) {
        *out = it->second;
        return out->vertices != nullptr;
    }
    MeshData m;
    if (!atomic || !gtasa_atomic_mesh(atomic, &m.vertices, &m.vertexCount, &m.uvs, &m.triangles, &m.triangleCount))
        m = MeshData();
    cache[atomic] = m;
    *out = m;
    return m.vertices != nullptr;
}

}  // namespace sim
