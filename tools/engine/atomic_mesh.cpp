/*
 * Fetches an atomic's mesh from the game once, then answers repeat calls from a map keyed by its
 * address.
 */
#include "atomic_mesh.h"

#include <map>
#include <mutex>

#include "standin/gtasa.h"

namespace sim {

bool AtomicMesh(const void* atomic, Mesh* out) {
    static std::mutex mutex;  // the timelapse draws on a thread of its own
    std::lock_guard<std::mutex> lock(mutex);
    static std::map<const void*, Mesh> cache;
    auto it = cache.find(atomic);
    if (it != cache.end()) {
        *out = it->second;
        return out->vertices != nullptr;
    }
    Mesh m;
    if (!atomic || !gtasa_atomic_mesh(atomic, &m.vertices, &m.vertexCount, &m.uvs, &m.triangles, &m.triangleCount))
        m = Mesh();
    // Failures are kept too, as an empty Mesh, so that atomic returns false from then on without
    // being read again.
    cache[atomic] = m;
    *out = m;
    return m.vertices != nullptr;
}

}  // namespace sim
