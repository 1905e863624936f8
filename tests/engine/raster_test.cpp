// The simulator's rasterizer on scenes small enough to know every pixel: a wall in front of the
// camera, one texture colour, one background.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "bands.h"
#include "raster.h"
#include "sky_fill.h"
#include "text.h"

using sim::Image;
using sim::Mesh;
using sim::Pass;
using sim::Rgb;
using sim::View;

namespace {

// A square wall across the view at distance `distance` along +Y, far wider than the view.
struct Wall {
    std::vector<float> vertices, uvs;
    std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3};
    explicit Wall(float distance, float half = 1000.0f) {
        vertices = {-half, distance, -half, half, distance, -half, half, distance, half, -half, distance, half};
        uvs = {0, 1, 1, 1, 1, 0, 0, 0};
    }
    Mesh mesh() const {
        Mesh m;
        m.vertices = vertices.data();
        m.vertexCount = 4;
        m.uvs = uvs.data();
        m.triangles = triangles.data();
        m.triangleCount = 2;
        return m;
    }
};

View Level() {
    View v;
    v.pitchDegrees = 0.0f;
    v.fovYDegrees = 60.0f;
    return v;
}

Image Filled(int w, int h, Rgb c) {
    Image image;
    image.Resize(w, h);
    sim::FillRect(&image, 0, 0, w, h, c, 1.0f);
    return image;
}

// A case names what it sets; the rest is an opaque orange texel, full ambient, a dark blue behind.
struct BlendCase {
    const char* what;
    uint8_t texel[4] = {200, 100, 50, 255};
    float alpha;
    float ambient = 1.0f;
    Rgb background = {20, 40, 60};
    int expected[3];
};
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.what; }

class BlendTest : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendTest, EveryPixelOfTheWallHasTheBlendedColour) {
    const BlendCase& c = GetParam();
    Wall wall(50.0f);
    Image image = Filled(16, 12, c.background);
    Pass pass;
    pass.texture.rgba = c.texel;
    pass.texture.width = 1;
    pass.texture.height = 1;
    pass.alpha = c.alpha;
    for (float& a : pass.ambient) a = c.ambient;
    sim::DrawScratch scratch;
    EXPECT_EQ(sim::DrawPass(&image, Level(), wall.mesh(), pass, &scratch), 16 * 12);
    std::vector<uint8_t> out = image.ToRgba8();
    for (int i = 0; i < 16 * 12; i++) {
        for (int k = 0; k < 3; k++) {
            ASSERT_NEAR(out[i * 4 + k], c.expected[k], 1) << c.what << ", pixel " << i << ", channel " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Raster, BlendTest,
    testing::Values(
        // 20 + (200 - 20) * 127 / 255 = 109.6; 40 + 60 * 127 / 255 = 69.9; 60 - 10 * 127 / 255 = 55.0
        BlendCase{.what = "alpha 127", .alpha = 127.0f, .expected = {110, 70, 55}},
        BlendCase{.what = "alpha 255 covers", .alpha = 255.0f, .expected = {200, 100, 50}},
        BlendCase{.what = "alpha 0 leaves the background", .alpha = 0.0f, .expected = {20, 40, 60}},
        BlendCase{.what = "texel alpha 127 at full pass alpha",
                  .texel = {200, 100, 50, 127},
                  .alpha = 255.0f,
                  .expected = {110, 70, 55}},
        BlendCase{.what = "texel and pass alpha multiply",
                  .texel = {255, 255, 255, 127},
                  .alpha = 127.0f,
                  .background = {0, 0, 0},
                  .expected = {63, 63, 63}},
        BlendCase{.what = "ambient halves the texel", .alpha = 255.0f, .ambient = 0.5f, .expected = {100, 50, 25}},
        BlendCase{.what = "ambient above 1 saturates",
                  .alpha = 255.0f,
                  .ambient = 2.0f,
                  .background = {0, 0, 0},
                  .expected = {255, 200, 100}}));

TEST(Raster, ExponentialFogBlendsTowardsTheFogColourByDistance) {
    // At the centre the wall lies exactly `distance` away: 1 - exp(-1 * 100 / 100) = 0.632 of fog.
    Wall wall(100.0f);
    const uint8_t black[4] = {0, 0, 0, 255};
    struct Row {
        int type;
        float density;
        int expected;
    } rows[] = {{sim::kFogExponential, 1.0f, 161},
                {sim::kFogExponentialSquared, 1.0f, 161},
                {sim::kFogExponential, 0.0f, 0},
                {sim::kFogOff, 1.0f, 0},
                {sim::kFogLinear, 1.0f, 26}};  // linear to a far clip of 1000: 100 / 1000 of fog
    for (const Row& row : rows) {
        Image image = Filled(15, 15, {0, 0, 0});
        Pass pass;
        pass.texture = {black, 1, 1};
        pass.fogType = row.type;
        pass.fogDensity = row.density;
        pass.fogUnit = 100.0f;
        pass.fogEnd = 1000.0f;
        pass.fogColour = {255, 255, 255};
        sim::DrawScratch scratch;
        sim::DrawPass(&image, Level(), wall.mesh(), pass, &scratch);
        EXPECT_NEAR(image.Get(7, 7).r, row.expected, 1.0) << "fog type " << row.type << ", density " << row.density;
    }
}

TEST(Raster, NearestTexelFollowsPerspectiveCorrectCoordinates) {
    // A floor going away from the camera, textured with two rows: u across, v from near (0) to
    // far (1). Halfway along the floor's depth is not halfway up its picture: perspective puts the
    // far half into the rows just below the horizon.
    std::vector<float> vertices = {-100, 1, -1, 100, 1, -1, 100, 201, -1, -100, 201, -1};
    std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3};
    Mesh mesh{vertices.data(), 4, uvs.data(), triangles.data(), 2};
    const uint8_t texels[] = {255, 0, 0, 255, 0, 0, 255, 255};  // row 0 red (near), row 1 blue (far)
    Pass pass;
    pass.texture = {texels, 1, 2};
    pass.nearest = true;
    Image image = Filled(64, 64, {0, 0, 0});
    View view = Level();
    sim::DrawScratch scratch;
    sim::DrawPass(&image, view, mesh, pass, &scratch);
    // The floor point at depth y lies on screen at the view ray through (0, y, -1): the midpoint
    // of the floor in v, y = 101, is where red turns blue.
    int boundary = -1;
    for (int y = 62; y >= 0; y--) {
        if (image.Get(32, y).b > 128 && image.Get(32, y + 1).r > 128) boundary = y;
    }
    float focal = 32.0f / tanf(30.0f * 3.14159265f / 180.0f);
    int expected = (int)floorf(32.0f + focal / 101.0f);  // the row whose centre is nearest the horizon side
    EXPECT_NEAR(boundary, expected, 1);
}

TEST(Raster, TrianglesBehindTheCameraAreClippedAtTheNearPlane) {
    // A floor under the camera reaching from behind it to far ahead: only the part ahead shows,
    // below the horizon; the sky half stays as it was.
    std::vector<float> vertices = {-500, -500, -1, 500, -500, -1, 500, 500, -1, -500, 500, -1};
    std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3};
    Mesh mesh{vertices.data(), 4, uvs.data(), triangles.data(), 2};
    const uint8_t white[4] = {255, 255, 255, 255};
    Pass pass;
    pass.texture = {white, 1, 1};
    Image image = Filled(32, 32, {0, 0, 0});
    sim::DrawScratch scratch;
    int drawn = sim::DrawPass(&image, Level(), mesh, pass, &scratch);
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            float expected = y < 16 ? 0.0f : 255.0f;
            ASSERT_EQ(image.Get(x, y).g, expected) << "pixel " << x << ", " << y;
        }
    }
    EXPECT_EQ(drawn, 32 * 16);
}

TEST(Raster, TheNearestSurfaceOfOnePassIsDrawnWhateverTheOrder) {
    // Two walls, the far one listed last and the near one first, then the other way round.
    for (int order = 0; order < 2; order++) {
        std::vector<float> vertices = {-900, 40, -900, 900, 40, -900, 900, 40, 900, -900, 40, 900,
                                       -900, 80, -900, 900, 80, -900, 900, 80, 900, -900, 80, 900};
        std::vector<float> uvs = {0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f, 0.5f,
                                  0.75f, 0.5f, 0.75f, 0.5f, 0.75f, 0.5f, 0.75f, 0.5f};
        std::vector<uint16_t> near = {0, 1, 2, 0, 2, 3}, far = {4, 5, 6, 4, 6, 7};
        std::vector<uint16_t> triangles = order == 0 ? near : far;
        triangles.insert(triangles.end(), (order == 0 ? far : near).begin(), (order == 0 ? far : near).end());
        Mesh mesh{vertices.data(), 8, uvs.data(), triangles.data(), 4};
        const uint8_t texels[] = {0, 255, 0, 255, 255, 0, 0, 255};  // left green (near), right red (far)
        Pass pass;
        pass.texture = {texels, 2, 1};
        pass.nearest = true;
        Image image = Filled(8, 8, {0, 0, 0});
        sim::DrawScratch scratch;
        sim::DrawPass(&image, Level(), mesh, pass, &scratch);
        EXPECT_EQ(image.Get(4, 4).g, 255.0f) << "order " << order;
        EXPECT_EQ(image.Get(4, 4).r, 0.0f) << "order " << order;
    }
}

// The sky behind the passes, at every pixel of pictures of odd and even sizes and in turned views:
// the ray's height through the gradient's curve, from the horizon colour to the top colour (the
// ground below the horizon), as one pixel worked out alone gives it.
TEST(Raster, TheSkyGradientIsEachPixelsRayHeightThroughItsCurve) {
    const Rgb top = {20, 60, 200}, horizon = {200, 170, 120}, ground = {40, 35, 30};
    const struct {
        int width, height;
        float yaw, pitch, fov;
    } cases[] = {{7, 5, 0, 20, 70}, {64, 36, 0, 20, 70}, {33, 20, 37.5f, -10, 90}, {16, 16, -120, 60, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " yaw " + std::to_string(c.yaw));
        View view;
        view.yawDegrees = c.yaw;
        view.pitchDegrees = c.pitch;
        view.fovYDegrees = c.fov;
        Image image;
        image.Resize(c.width, c.height);
        sim::DrawScratch scratch;
        sim::FillSky(&image, view, top, horizon, ground, &scratch);
        for (int y = 0; y < c.height; y++) {
            for (int x = 0; x < c.width; x++) {
                float ray[3];
                sim::ViewRay(view, c.width, c.height, x + 0.5f, y + 0.5f, ray);
                Rgb want = ground;
                if (ray[2] >= 0.0f) {
                    float t = powf(std::min(1.0f, std::max(0.0f, ray[2] / 0.85f)), 0.6f);
                    want = {horizon.r + (top.r - horizon.r) * t, horizon.g + (top.g - horizon.g) * t,
                            horizon.b + (top.b - horizon.b) * t};
                }
                Rgb got = image.Get(x, y);
                ASSERT_EQ(got.r, want.r) << x << "," << y;
                ASSERT_EQ(got.g, want.g) << x << "," << y;
                ASSERT_EQ(got.b, want.b) << x << "," << y;
            }
        }
    }
}

// The same picture, bit for bit, drawn on one thread or on several, whatever the size: a textured,
// fogged, half-transparent wall over the sky, rounded to bytes.
TEST(Raster, PicturesOnSeveralThreadsAreTheSameBits) {
    Wall wall(60.0f, 90.0f);
    std::vector<uint8_t> texels(16 * 8 * 4);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = (uint8_t)(i * 37 + i / 7);
    Pass pass;
    pass.texture = {texels.data(), 16, 8};
    pass.alpha = 200.0f;
    pass.ambient[1] = 0.7f;
    pass.fogType = sim::kFogExponential;
    pass.fogDensity = 0.9f;
    pass.fogColour = {90, 100, 110};
    View view;
    view.yawDegrees = 12.0f;
    view.pitchDegrees = 8.0f;
    for (int width : {31, 64, 101}) {
        std::vector<uint8_t> pictures[2];
        for (int threads : {1, 3}) {
            sim::SetBandThreads(threads);
            Image image;
            image.Resize(width, 45);
            sim::DrawScratch scratch;
            sim::FillSky(&image, view, {10, 20, 30}, {200, 190, 180}, {5, 5, 5}, &scratch);
            sim::DrawPass(&image, view, wall.mesh(), pass, &scratch);
            pictures[threads == 1 ? 0 : 1] = image.ToRgba8();
        }
        sim::SetBandThreads(1);
        EXPECT_TRUE(pictures[0] == pictures[1]) << "width " << width;
    }
}

// Storage kept from picture to picture gives the same bits as storage of the picture's own, over
// more sizes, pitches and fields of view than it keeps tables for, in and out of turn.
TEST(Raster, StorageKeptFromPictureToPictureGivesTheSameBits) {
    Wall wall(60.0f, 90.0f);
    const uint8_t texels[8] = {200, 30, 90, 255, 10, 220, 140, 128};
    Pass pass;
    pass.texture = {texels, 2, 1};
    pass.fogType = sim::kFogLinear;
    pass.fogColour = {90, 100, 110};
    sim::DrawScratch kept;
    for (int i = 0; i < 24; i++) {
        // Six sizes, four pitches, two fields of view: a size comes back with another pitch.
        const int widths[] = {20, 33, 41}, heights[] = {16, 25};
        const int width = widths[i % 3], height = heights[i / 3 % 2];
        View view;
        view.yawDegrees = (float)(i * 29 % 90) - 45.0f;
        view.pitchDegrees = (float)(i % 4) * 10.0f;
        view.fovYDegrees = i < 12 ? 50.0f : 70.0f;
        std::vector<uint8_t> pictures[2];
        for (int k = 0; k < 2; k++) {
            sim::DrawScratch own;
            sim::DrawScratch* scratch = k == 0 ? &kept : &own;
            Image image;
            image.Resize(width, height);
            sim::FillSky(&image, view, {10, 20, 30}, {200, 190, 180}, {5, 5, 5}, scratch);
            sim::DrawPass(&image, view, wall.mesh(), pass, scratch);
            pictures[k] = image.ToRgba8();
        }
        EXPECT_TRUE(pictures[0] == pictures[1]) << "picture " << i << ", " << width << "x" << height;
    }
}

}  // namespace
