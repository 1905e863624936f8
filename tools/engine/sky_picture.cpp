// Pictures of the sky from the draws the game recorded: each draw's dome mesh, frame matrix,
// texture, opacity, lighting and fog, as the rasterizer takes them.
#include "sky_picture.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "atomic_mesh.h"
#include "camera.h"
#include "raster.h"
#include "scenario.h"
#include "sky_fill.h"
#include "standin/gtasa.h"
#include "text.h"

namespace sim {

namespace {

std::string WeatherLabel(const GameState& s) {
    std::string label = WeatherName(s.oldWeather);
    if (s.newWeather != s.oldWeather && s.interpolation > 0.0f) {
        char buf[16];
        snprintf(buf, sizeof buf, " %d%% ", (int)lrintf(s.interpolation * 100.0f));
        label += std::string(" >") + buf + WeatherName(s.newWeather);
    }
    return label;
}

}  // namespace

View PreviewView() {
    View v;
    for (int k = 0; k < 3; k++) v.position[k] = kCameraPosition[k];
    v.pitchDegrees = kPreviewPitchDegrees;
    v.fovYDegrees = kPreviewFovDegrees;
    v.nearDistance = 0.5f;
    return v;
}

Image DrawSky(const FrameDraws& draws, const DayValues& day, float farClip, const View& view, int width, int height) {
    Image image;
    DrawSky(draws, day, farClip, view, width, height, &image);
    return image;
}

void DrawSky(const FrameDraws& draws, const DayValues& day, float farClip, const View& view, int width, int height,
             Image* out) {
    // A picture is drawn whole on the thread that asks for it: each thread that draws keeps its
    // own storage from picture to picture.
    thread_local DrawScratch scratch;
    Image& image = *out;
    image.Reshape(width, height);  // the sky fills every pixel
    FillSky(&image, view, day.skyTop, day.skyHorizon, day.ground, &scratch);
    for (const GtasaDraw& d : draws.all) {
        Mesh mesh;
        if (!AtomicMesh(d.atomic, &mesh)) continue;
        Pass pass;
        memcpy(pass.matrix, d.matrix, sizeof pass.matrix);
        pass.texture.rgba = gtasa_texture_pixels(d.texture, &pass.texture.width, &pass.texture.height);
        pass.alpha = (float)d.alpha;
        for (int k = 0; k < 3; k++) pass.ambient[k] = d.fullAmbient ? 1.0f : d.ambient[k];
        pass.fogType = d.fogEnable ? d.fogType : kFogOff;
        pass.fogDensity = d.fogDensity;
        pass.fogEnd = farClip;
        pass.fogColour = day.fog;
        DrawPass(&image, view, mesh, pass, &scratch);
    }
}

std::string CaptionText(const GameState& s) {
    const char* region = RegionName(s.region);
    std::string text = FormatClock(s.clock).substr(0, 5) + "  " + WeatherLabel(s) + "  " + (region ? region : "region");
    if (s.underWater > 0.0f) text += "  under water";
    return text;
}

void Caption(Image* image, const std::string& text) {
    int scale = image->width >= 480 && TextWidth(text.c_str(), 2) + 24 <= image->width ? 2 : 1;
    int h = 9 * scale + 8;
    FillRect(image, 0, image->height - h, TextWidth(text.c_str(), scale) + 8 * scale + 4, image->height, {0, 0, 0},
             0.45f);
    DrawText(image, 4.0f * scale, (float)(image->height - h + 4), text.c_str(), {235, 235, 235}, scale);
}

}  // namespace sim
