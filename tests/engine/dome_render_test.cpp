// The rasterizer on real dome geometry: the module takes its dome from a model file and draws it in
// the stand-in game; drawn again by the simulator's rasterizer, the pixel where the camera looks
// must show the texel that the view ray meets on the dome as the game drew it.
#include <math.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "harness.h"
#include "raster.h"

// Every slot starts at angle 0: the module draws its start angles from the C library's generator.
extern "C" int rand(void) __THROW { return 0; }
extern "C" void srand(unsigned) __THROW {}

namespace {

const int kTexW = 10, kTexH = 8;  // the view along +Y meets u = 0.25: inside column 2

uint8_t Red(int i) { return (uint8_t)(8 + i * 15); }
uint8_t Green(int j) { return (uint8_t)(8 + j * 30); }

std::vector<uint8_t> Grid() {
    std::vector<uint8_t> rgba;
    for (int j = 0; j < kTexH; j++)
        for (int i = 0; i < kTexW; i++) rgba.insert(rgba.end(), {Red(i), Green(j), 128, 255});
    return rgba;
}

struct View {
    const char* model;  // "" for the generated dome, else a fixture file
    float pitch;
};
void PrintTo(const View& v, std::ostream* os) {
    *os << (v.model[0] ? v.model : "generated dome") << ", pitch " << v.pitch;
}

class DomeTexel : public testing::TestWithParam<View> {};

// The nearest hit of a ray with the drawn triangles, and its texture coordinates by barycentrics.
bool CastRay(const float* vertices, const float* uvs, const uint16_t* triangles, int triangleCount, const float m[4][3],
             const double origin[3], const double dir[3], double* u, double* v) {
    double best = INFINITY;
    for (int t = 0; t < triangleCount; t++) {
        double p[3][3];
        for (int c = 0; c < 3; c++) {
            const float* q = vertices + triangles[t * 3 + c] * 3;
            for (int k = 0; k < 3; k++) p[c][k] = q[0] * m[0][k] + q[1] * m[1][k] + q[2] * m[2][k] + m[3][k];
        }
        double e1[3], e2[3], s[3];
        for (int k = 0; k < 3; k++) {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
            s[k] = origin[k] - p[0][k];
        }
        double h[3] = {dir[1] * e2[2] - dir[2] * e2[1], dir[2] * e2[0] - dir[0] * e2[2],
                       dir[0] * e2[1] - dir[1] * e2[0]};
        double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
        if (fabs(a) < 1e-12) continue;
        double f = 1.0 / a;
        double b1 = f * (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]);
        double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        double b2 = f * (dir[0] * q[0] + dir[1] * q[1] + dir[2] * q[2]);
        double dist = f * (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]);
        if (b1 < 0 || b2 < 0 || b1 + b2 > 1 || dist <= 0 || dist >= best) continue;
        best = dist;
        const uint16_t* idx = triangles + t * 3;
        double b0 = 1.0 - b1 - b2;
        *u = b0 * uvs[idx[0] * 2] + b1 * uvs[idx[1] * 2] + b2 * uvs[idx[2] * 2];
        *v = b0 * uvs[idx[0] * 2 + 1] + b1 * uvs[idx[1] * 2 + 1] + b2 * uvs[idx[2] * 2 + 1];
    }
    return best < INFINITY;
}

TEST_P(DomeTexel, TheCentrePixelShowsTheTexelOnTheViewRay) {
    const View& view = GetParam();
    ModuleHarness h;
    h.WriteTexture("files/texdb/celestrova", "grid", kTexW, kTexH, Grid());
    h.WriteFile("files/texdb/celestrova/skyboxes.dat", "skytexs\n0 grid\nend\n");
    if (view.model[0]) {
        std::ifstream in(std::string(CELESTROVA_FIXTURES_DIR) + "/rw/" + view.model, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_FALSE(bytes.str().empty()) << view.model;
        h.WriteFile("files/texdb/celestrova/skybox.dff", bytes.str());
    } else {
        h.WriteDome("files/texdb/celestrova/skybox.dff", 48, "skybox");
    }
    ASSERT_TRUE(h.LoadAll());
    gtasa_run_init3(nullptr);
    const float camera[3] = {10.0f, 20.0f, 5.0f};
    gtasa_set_camera_position(camera[0], camera[1], camera[2], 1);
    gtasa_set_far_clip(1000.0f);
    gtasa_set_weather(0, 0, 0xFFFF, 0.0f);
    gtasa_set_day_night_balance(0.0f);  // day: no stars pass
    gtasa_events_clear();
    gtasa_run_frame();
    std::vector<const GtasaEvent*> draws = ModuleHarness::Events(GE_DRAW);
    ASSERT_EQ(draws.size(), 1u);
    const GtasaDraw& d = draws[0]->draw;
    int tw = 0, th = 0;
    const uint8_t* texels = gtasa_texture_pixels(d.texture, &tw, &th);
    ASSERT_TRUE(texels);
    ASSERT_EQ(tw, kTexW);
    const float* vertices;
    const float* uvs;
    const uint16_t* triangles;
    int vertexCount, triangleCount;
    ASSERT_TRUE(gtasa_atomic_mesh(d.atomic, &vertices, &vertexCount, &uvs, &triangles, &triangleCount));
    ASSERT_TRUE(uvs);

    double p = view.pitch * 3.14159265358979 / 180.0;
    double origin[3] = {camera[0], camera[1], camera[2]}, dir[3] = {0.0, cos(p), sin(p)};
    double u = 0, v = 0;
    ASSERT_TRUE(CastRay(vertices, uvs, triangles, triangleCount, d.matrix, origin, dir, &u, &v));
    double tu = u * kTexW - floor(u * kTexW), tv = v * kTexH - floor(v * kTexH);
    // Far enough inside a texel that the nearest one is beyond doubt.
    ASSERT_TRUE(tu > 0.02 && tu < 0.98 && tv > 0.02 && tv < 0.98) << "u " << u << ", v " << v;
    int i = (((int)floor(u * kTexW)) % kTexW + kTexW) % kTexW;
    int j = (((int)floor(v * kTexH)) % kTexH + kTexH) % kTexH;

    sim::View camView;
    for (int k = 0; k < 3; k++) camView.position[k] = camera[k];
    camView.pitchDegrees = view.pitch;
    camView.fovYDegrees = 70.0f;
    sim::Image image;
    image.Resize(33, 33);  // odd: the centre pixel's centre lies on the view ray
    sim::Mesh mesh{vertices, vertexCount, uvs, triangles, triangleCount};
    sim::Pass pass;
    memcpy(pass.matrix, d.matrix, sizeof pass.matrix);
    pass.texture = {texels, tw, th};
    pass.alpha = (float)d.alpha;
    pass.nearest = true;
    ASSERT_EQ(d.alpha, 255);
    sim::DrawScratch scratch;
    ASSERT_GT(sim::DrawPass(&image, camView, mesh, pass, &scratch), 0);
    sim::Rgb c = image.Get(16, 16);
    EXPECT_EQ(c.r, Red(i)) << "texel " << i << ", " << j << " at u " << u << ", v " << v;
    EXPECT_EQ(c.g, Green(j)) << "texel " << i << ", " << j << " at u " << u << ", v " << v;
}

INSTANTIATE_TEST_SUITE_P(Sim, DomeTexel,
                         testing::Values(View{"", 5.0f}, View{"", 30.0f}, View{"", 62.0f}, View{"", 84.0f},
                                         View{"sphere-textured.dff", 20.0f}, View{"sphere-textured.dff", -40.0f}),
                         [](const testing::TestParamInfo<View>& info) {
                             std::string name = info.param.model[0] ? "Sphere" : "Dome";
                             int pitch = (int)info.param.pitch;
                             return name + (pitch < 0 ? "Down" : "Up") + std::to_string(abs(pitch));
                         });

}  // namespace
