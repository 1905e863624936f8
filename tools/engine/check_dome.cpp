// The dome's judgement: one frame shows whether the module draws a sky (it sets the renderer's
// states only when it has a dome it can draw); the game's record of the module's model loading
// and the model the game holds name the cause when it does not, and say what the dome holds.
#include "check_dome.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "module_globals.h"
#include "standin/gtasa.h"

namespace sim {

namespace {

const char* const kDomeName = "texdb/celestrova/skybox.dff";
const char* const kNoSky = ": the module draws no sky";

std::string Number(double v) {
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

typedef std::array<uint16_t, 3> Triangle;

// The same triangle whichever vertex comes first; the winding is kept.
Triangle Rotated(Triangle t) {
    while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
    return t;
}

// The triangles the Bin Mesh draws: lists three indices at a time, strips each index with the two
// before it, every other one turned round so that all face the same way, the degenerate ones left.
std::vector<Triangle> MeshTriangles(const void* atomic, int meshes, bool strips) {
    std::vector<Triangle> out;
    for (int m = 0; m < meshes; m++) {
        const uint16_t* idx = nullptr;
        int count = 0;
        if (!gtasa_atomic_mesh_part(atomic, m, nullptr, &idx, &count)) continue;
        if (!strips) {
            for (int i = 0; i + 2 < count; i += 3) out.push_back(Rotated({idx[i], idx[i + 1], idx[i + 2]}));
            continue;
        }
        for (int i = 2; i < count; i++) {
            Triangle t =
                i % 2 == 0 ? Triangle{idx[i - 2], idx[i - 1], idx[i]} : Triangle{idx[i - 1], idx[i - 2], idx[i]};
            if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) out.push_back(Rotated(t));
        }
    }
    return out;
}

// Whether the module drew a sky in one frame: it sets the render states only then.
bool ModuleDrawsSky() {
    gtasa_events_clear();
    gtasa_run_frame();
    return gtasa_event_find(0, GE_RENDER_STATE, nullptr) >= 0;
}

void DescribeModel(const void* clump, std::vector<DomeFinding>* out) {
    const void* atomic = nullptr;
    int atomics = gtasa_clump_atomics(clump, &atomic);
    GtasaGeometryInfo g;
    if (!atomic || !gtasa_atomic_geometry(atomic, &g)) return;
    float sphere[4];
    gtasa_atomic_sphere(atomic, sphere);
    std::string holds = Count(atomics, "atomic", "atomics") + (atomics > 1 ? " (the module draws the first)" : "") +
                        "; " + Count(g.vertices, "vertex", "vertices") + ", " +
                        Count(g.triangles, "triangle", "triangles") + ", bounding sphere radius " + Number(sphere[3]) +
                        " about (" + Number(sphere[0]) + ", " + Number(sphere[1]) + ", " + Number(sphere[2]) + ")";
    out->push_back({false, holds});
    out->push_back({false, g.texCoordSets > 0 ? "texture coordinates: " + Count(g.texCoordSets, "set", "sets")
                                              : "no texture coordinates: the sky textures cannot show on it"});
    if (g.meshes < 0) {
        out->push_back({false, "no Bin Mesh: the game builds the meshes from the triangles"});
        return;
    }
    const float* vertices = nullptr;
    const uint16_t* triangles = nullptr;
    int vertexCount = 0, triangleCount = 0;
    gtasa_atomic_mesh(atomic, &vertices, &vertexCount, nullptr, &triangles, &triangleCount);
    std::vector<Triangle> listed;
    for (int t = 0; t < triangleCount; t++)
        listed.push_back(Rotated({triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]}));
    std::vector<Triangle> meshed = MeshTriangles(atomic, g.meshes, g.meshStrips != 0);
    std::sort(listed.begin(), listed.end());
    std::sort(meshed.begin(), meshed.end());
    std::string kind =
        std::string(g.meshStrips ? "triangle-strip" : "triangle-list") + (g.meshes == 1 ? " mesh" : " meshes");
    if (meshed == listed) {
        out->push_back({false, "Bin Mesh: " + std::to_string(g.meshes) + " " + kind + " holding every triangle once"});
    } else {
        out->push_back({true, "the Bin Mesh (" + std::to_string(g.meshes) + " " + kind + ", " +
                                  Count((int)meshed.size(), "triangle", "triangles") +
                                  ") does not hold each of the geometry's triangles once: the game draws the meshes"});
    }
}

}  // namespace

std::vector<DomeFinding> JudgeDome(const std::string& model) {
    std::vector<DomeFinding> out;
    // What the game saw the module do at its start: open the model, look for the clump, read it.
    int open = -1;
    for (int i = gtasa_event_find(0, GE_STREAM, "open"); i >= 0; i = gtasa_event_find(i + 1, GE_STREAM, "open")) {
        if (strcmp(gtasa_event_get(i)->text, kDomeName) == 0) open = i;
    }
    bool opened = open >= 0 && gtasa_event_get(open)->a != 0;
    int find = opened ? gtasa_event_find(open, GE_STREAM, "findchunk") : -1;
    bool found = find >= 0 && gtasa_event_get(find)->b != 0;
    int read = found ? gtasa_event_find(find, GE_STREAM, "clumpread") : -1;
    const void* clump = read >= 0 ? reinterpret_cast<const void*>(gtasa_event_get(read)->a) : nullptr;
    const void* first = nullptr;
    int atomics = clump ? gtasa_clump_atomics(clump, &first) : 0;
    GtasaGeometryInfo g;
    bool geometry = first && gtasa_atomic_geometry(first, &g);
    float sphere[4] = {0, 0, 0, 0};
    if (first) gtasa_atomic_sphere(first, sphere);

    const bool draws = ModuleDome() && ModuleDrawsSky();
    if (!draws) {
        // The model loading stops at the first of these; a dome it took can fail both of the last two.
        std::vector<std::string> causes;
        if (!opened)
            causes.push_back(access(model.c_str(), F_OK) != 0 ? "there is no such file" : "the game cannot open it");
        else if (!found)
            causes.push_back("there is no clump chunk in it");
        else if (!clump)
            causes.push_back("its clump cannot be read (malformed or cut short)");
        else if (atomics == 0 || !first)
            causes.push_back("its clump has no atomic");
        else if (!geometry)
            causes.push_back("its first atomic has no geometry");
        else {
            if (!g.firstMaterial)
                causes.push_back(
                    "its geometry has no first material (each pass puts the sky's texture and opacity there)");
            if (!(sphere[3] > 0.0f && isfinite(sphere[3])))
                causes.push_back("its bounding sphere's radius is " + Number(sphere[3]) +
                                 ", not positive and finite (the dome's scale comes from it)");
        }
        if (causes.empty()) causes.push_back("it gives the module nothing to draw");
        for (const std::string& why : causes) out.push_back({true, why + kNoSky});
    } else if (geometry && g.triangles == 0) {
        out.push_back({true, "its geometry has no triangles: the sky shows nothing"});
    }
    if (clump) DescribeModel(clump, &out);
    return out;
}

}  // namespace sim
