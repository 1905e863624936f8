// Captions and boxes over a picture: text in stb's easy font and filled rectangles.
#pragma once

#include "image.h"

namespace sim {

// Text in stb's easy font, `scale` pixels per font unit, top-left at (x, y).
void DrawText(Image* image, float x, float y, const char* text, Rgb colour, int scale);
int TextWidth(const char* text, int scale);
void FillRect(Image* image, int x0, int y0, int x1, int y1, Rgb colour, float opacity);

}  // namespace sim
