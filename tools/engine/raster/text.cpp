#include "text.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <stb/stb_easy_font.h>

namespace sim {

void FillRect(Image* image, int x0, int y0, int x1, int y1, Rgb colour, float opacity) {
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(image->width, x1);
    y1 = std::min(image->height, y1);
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            Rgb d = image->Get(x, y);
            image->Set(
                x, y,
                {d.r + (colour.r - d.r) * opacity, d.g + (colour.g - d.g) * opacity, d.b + (colour.b - d.b) * opacity});
        }
    }
}

int TextWidth(const char* text, int scale) { return stb_easy_font_width(const_cast<char*>(text)) * scale; }

void DrawText(Image* image, float x, float y, const char* text, Rgb colour, int scale) {
    // The font gives quads of four vertices (x, y, z floats and four colour bytes each), all of
    // them axis-aligned rectangles, so each is filled as one. The buffer is the call's own:
    // captions are drawn on more than one thread.
    std::vector<char> buffer(64 * 1024);
    int quads = stb_easy_font_print(0.0f, 0.0f, const_cast<char*>(text), nullptr, buffer.data(), (int)buffer.size());
    for (int q = 0; q < quads; q++) {
        float qx0 = 1e9f, qy0 = 1e9f, qx1 = -1e9f, qy1 = -1e9f;
        for (int v = 0; v < 4; v++) {
            float vx, vy;
            memcpy(&vx, buffer.data() + (q * 4 + v) * 16, 4);
            memcpy(&vy, buffer.data() + (q * 4 + v) * 16 + 4, 4);
            qx0 = std::min(qx0, vx);
            qy0 = std::min(qy0, vy);
            qx1 = std::max(qx1, vx);
            qy1 = std::max(qy1, vy);
        }
        FillRect(image, (int)lrintf(x + qx0 * scale), (int)lrintf(y + qy0 * scale), (int)lrintf(x + qx1 * scale),
                 (int)lrintf(y + qy1 * scale), colour, 1.0f);
    }
}

}  // namespace sim
