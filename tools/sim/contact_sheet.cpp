// The contact sheet's layout: a title, then each thumb with its clock and its weather (and the
// cross-fade's next weather) under it.
#include "contact_sheet.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "daymodel.h"
#include "scenario.h"
#include "text.h"

namespace sim {

namespace {
const int kContactColumns = 6;
}  // namespace

Image ContactSheet(const std::vector<Thumb>& thumbs, int tw, int th, const std::string& title) {
    const int margin = 8, label = 34, head = 36;
    // At least one column, so an empty list does not divide by zero below; fewer than six thumbs
    // make a narrower sheet.
    int columns = std::min(kContactColumns, std::max(1, (int)thumbs.size()));
    // Rounded up, so a part-filled last row counts: 8 thumbs in 6 columns give 13 / 6 = 2 rows.
    int rows = ((int)thumbs.size() + columns - 1) / columns;
    Image sheet;
    // Each cell brings its own right and bottom margin; six thumbs 160 wide give 8 + 6 * 168 =
    // 1016. The texts below must fit the label strip, whose height is counted here.
    sheet.Resize(margin + columns * (tw + margin), head + rows * (th + label + margin) + margin);
    FillRect(&sheet, 0, 0, sheet.width, sheet.height, {24, 26, 30}, 1.0f);
    DrawText(&sheet, margin, 10, title.c_str(), {230, 230, 230}, 2);
    for (size_t i = 0; i < thumbs.size(); i++) {
        int x = margin + (int)(i % columns) * (tw + margin);
        int y = head + (int)(i / columns) * (th + label + margin);
        sheet.Blit(thumbs[i].image, x, y);
        DrawText(&sheet, x, y + th + 4, FormatClock(thumbs[i].state.clock).substr(0, 5).c_str(), {240, 240, 240}, 2);
        const GameState& st = thumbs[i].state;
        DrawText(&sheet, x + 70, y + th + 6, WeatherName(st.oldWeather), {190, 190, 190}, 1);
        // Only a fade under way between two different weathers gets this second line; an
        // interpolation of 0.25 reads "> 25%" and the next weather's name.
        if (st.newWeather != st.oldWeather && st.interpolation > 0.0f) {
            char next[64];
            snprintf(next, sizeof next, "> %d%% %s", (int)lrintf(st.interpolation * 100.0f),
                     WeatherName(st.newWeather));
            DrawText(&sheet, x + 70, y + th + 18, next, {190, 190, 190}, 1);
        }
    }
    return sheet;
}

}  // namespace sim
