// The simulated phone: the stand-in loader loads the real module into the stand-in game with a
// files folder and a settings folder, as the loader does on the device, and the game runs its
// initialisation. Also the scratch folders the simulator lays out for it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "standin/gtasa.h"

namespace sim {

// Where the game's camera stands: a street corner; the dome follows the camera.
constexpr float kCameraPosition[3] = {2488.0f, -1666.0f, 20.0f};

// A folder under the system's temporary folder, removed with everything in it on destruction.
class ScratchDir {
public:
    ScratchDir() = default;
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool Create(std::string* error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Lays out a files folder in `dir` whose texdb/celestrova/ holds links to every entry of the
// source's, except the names in `replaced` (which the caller writes or links itself).
bool MirrorSkyFolder(const std::string& sourceFiles, const std::string& dir, const std::vector<std::string>& replaced,
                     std::string* error);

// Puts the model file `dome` into a files folder laid out by MirrorSkyFolder without its
// skybox.dff, as that skybox.dff; false when it cannot.
bool LinkDome(const std::string& dir, const std::string& dome);

// The path of the folder of sky files under a files folder.
std::string SkyFolder(const std::string& files);

// The module file LoadModule loads.
void UseModule(const std::string& path);
// Loads the module with the loader's folders set; false with a reason if it does not load.
bool LoadModule(const std::string& filesFolder, const std::string& settingsFolder, std::string* error);
// Address of an exported global of the module; null when absent.
void* ModuleGlobal(const char* name);
// The dome atomic the module took from its model file, null when it has none.
const void* ModuleDome();

// One of the module's sky slots as it lies in memory on the 32-bit targets: one per weather type
// 0 to 20 (20 is also the stars).
struct SlotRecord {
    uint8_t inUse;
    const void* texture;
    float rotation;
};
static_assert(sizeof(void*) != 4 || offsetof(SlotRecord, texture) == 4, "SlotRecord.texture at 4");
static_assert(sizeof(void*) != 4 || offsetof(SlotRecord, rotation) == 8, "SlotRecord.rotation at 8");
// The module's slot table (kWeatherCount pointers), null when it has none.
SlotRecord** ModuleSlots();

// The sky passes of one frame, as the game saw them.
struct FrameDraws {
    std::vector<GtasaDraw> all;                    // in the order drawn
    std::vector<GtasaDraw> stars, previous, next;  // at most one each in practice
};
// Sorts the frame's draws into passes: the stars pass is lit with full ambient, the weather
// passes with the sky colour; of these the previous weather's is drawn first at the module's
// previous-weather scale.
FrameDraws CollectDraws();

// Geometry of an atomic's first morph target, cached per atomic; callable from any thread.
struct MeshData {
    const float* vertices = nullptr;
    int vertexCount = 0;
    const float* uvs = nullptr;
    const uint16_t* triangles = nullptr;
    int triangleCount = 0;
};
bool AtomicMesh(const void* atomic, MeshData* out);

// The rotation (degrees, 0 to 360) and scales of a frame matrix built as rotate, scale, translate.
void MatrixRotationScale(const float m[4][3], float* rotation, float* scaleXY, float* scaleZ);

}  // namespace sim
