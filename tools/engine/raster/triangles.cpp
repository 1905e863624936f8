/*
 * Takes a mesh to screen triangles in two steps that share one vertex array. ToViewSpace fills it
 * with one view-space vertex for each mesh vertex, and ScreenFans then looks corners up in it by
 * the mesh's indices, so both calls need the same mesh and basis. Each triangle is clipped before
 * the divide by depth, and the three or four corners left become one or two fan triangles.
 */
#include "triangles.h"

#include <math.h>

#include <algorithm>

namespace sim {

namespace {

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

ViewVertex Lerp(const ViewVertex& a, const ViewVertex& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.u + (b.u - a.u) * t,
            a.v + (b.v - a.v) * t};
}

// Clips a triangle against z >= nearZ; up to four vertices remain.
int ClipNear(const ViewVertex in[3], float nearZ, ViewVertex out[4]) {
    int n = 0;
    for (int i = 0; i < 3; i++) {
        const ViewVertex& a = in[i];
        const ViewVertex& b = in[(i + 1) % 3];
        bool aIn = a.z >= nearZ;
        bool bIn = b.z >= nearZ;
        if (aIn) out[n++] = a;
        // The two ends lie on different sides here, so their depths differ and the divide is
        // sound. With nearZ 0.5, an edge from z 0.25 to z 1 is cut at t = 0.25 / 0.75, a third of
        // the way.
        if (aIn != bIn) out[n++] = Lerp(a, b, (nearZ - a.z) / (b.z - a.z));
    }
    return n;
}

}  // namespace

void ToViewSpace(const Mesh& mesh, const float (*m)[3], const View& view, const Basis& b,
                 std::vector<ViewVertex>* out) {
    std::vector<ViewVertex>& vv = *out;
    vv.resize(mesh.vertexCount);
    for (int i = 0; i < mesh.vertexCount; i++) {
        const float* p = mesh.vertices + i * 3;
        float world[3], d[3];
        // The vertex is a row vector: each matrix row is an axis scaled by one coordinate, and row
        // 3 is the offset.
        for (int k = 0; k < 3; k++) world[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k] + m[3][k];
        for (int k = 0; k < 3; k++) d[k] = world[k] - view.position[k];
        vv[i].x = Dot(d, b.right);
        vv[i].y = Dot(d, b.up);
        vv[i].z = Dot(d, b.forward);
        vv[i].u = mesh.uvs ? mesh.uvs[i * 2] : 0.0f;
        vv[i].v = mesh.uvs ? mesh.uvs[i * 2 + 1] : 0.0f;
    }
}

void ScreenFans(const Mesh& mesh, const std::vector<ViewVertex>& vv, float nearDistance, const Basis& b, int w, int h,
                std::vector<Fan>* fans) {
    fans->clear();
    for (int t = 0; t < mesh.triangleCount; t++) {
        const uint16_t* idx = mesh.triangles + t * 3;
        // A triangle that names a vertex the mesh lacks is dropped, as it would read past the end
        // of vv.
        if (idx[0] >= mesh.vertexCount || idx[1] >= mesh.vertexCount || idx[2] >= mesh.vertexCount) continue;
        ViewVertex tri[3] = {vv[idx[0]], vv[idx[1]], vv[idx[2]]};
        ViewVertex poly[4];
        int n = ClipNear(tri, nearDistance, poly);
        if (n < 3) continue;
        ScreenVertex s[4];
        for (int i = 0; i < n; i++) {
            // 1/z, u/z and v/z change linearly across the screen while u and v do not, so these
            // are what pixels can interpolate.
            float iz = 1.0f / poly[i].z;
            s[i].sx = b.cx + poly[i].x * iz * b.focal;
            s[i].sy = b.cy - poly[i].y * iz * b.focal;
            s[i].invZ = iz;
            s[i].uOverZ = poly[i].u * iz;
            s[i].vOverZ = poly[i].v * iz;
        }
        for (int f = 1; f + 1 < n; f++) {
            Fan fan;
            fan.a = s[0];
            fan.c1 = s[f];
            fan.c2 = s[f + 1];
            const ScreenVertex& a = fan.a;
            const ScreenVertex& c1 = fan.c1;
            const ScreenVertex& c2 = fan.c2;
            // Twice the signed area; its sign tells the winding, and both windings are kept.
            float area = (c2.sx - a.sx) * (c1.sy - a.sy) - (c2.sy - a.sy) * (c1.sx - a.sx);
            if (area == 0.0f || !isfinite(area)) continue;
            float minX = std::min({a.sx, c1.sx, c2.sx}), maxX = std::max({a.sx, c1.sx, c2.sx});
            float minY = std::min({a.sy, c1.sy, c2.sy}), maxY = std::max({a.sy, c1.sy, c2.sy});
            fan.x0 = std::max(0, (int)floorf(minX));
            fan.x1 = std::min(w - 1, (int)ceilf(maxX));
            fan.y0 = std::max(0, (int)floorf(minY));
            fan.y1 = std::min(h - 1, (int)ceilf(maxY));
            // The bounds include both ends, so a triangle wholly left of the picture has x1 below
            // x0 = 0 and drops out here.
            if (fan.x0 > fan.x1 || fan.y0 > fan.y1) continue;
            fan.sign = area > 0.0f ? 1.0f : -1.0f;
            fan.inv = 1.0f / (area * fan.sign);
            fans->push_back(fan);
        }
    }
}

}  // namespace sim
