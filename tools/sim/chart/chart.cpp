// celestrova-sim-chart TRACE.csv OUT.png [TITLE]: draws the simulator's per-frame trace against
// the game clock: the sky colour the weather passes were lit with, the passes' opacities, their
// rotations, and the cross-fade with the day/night balance. Time skips show as dashed lines.
#include <cairo.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "file_read.h"

namespace {

// Walks the line once, with `quoted` telling whether a comma separates fields or belongs to one.
// The line "a,""b""",3 gives the two fields a,"b" and 3. An empty line still gives one empty
// field.
std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one; the extra step keeps the second from
            // ending the field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cur += '"';
                i++;
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r' && c != '\n') {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// The trace in memory, its columns found by name. ReadTable gives every row one width, so an index
// from Col is valid in each row.
struct Table {
    std::map<std::string, int> column;
    std::vector<std::vector<double>> rows;  // NAN where a field is empty or not a number

    const double* Row(size_t r) const { return rows[r].data(); }
    // Gives -1 for a column the trace lacks; callers must test for it before they index a row.
    int Col(const char* name) const {
        auto it = column.find(name);
        return it == column.end() ? -1 : it->second;
    }
};

// The first line names the columns and the rest become rows of numbers. False means an unreadable
// or empty file; a header alone gives true with no rows, which main tests for itself.
bool ReadTable(const char* path, Table* t) {
    std::string text;
    if (!common::ReadWholeFile(path, &text)) return false;
    bool header = true;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        // The slice keeps its line break, which SplitCsv drops. A last line without one ends at
        // the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        std::vector<std::string> fields = SplitCsv(text.substr(pos, end - pos));
        pos = end;
        if (header) {
            for (size_t i = 0; i < fields.size(); i++) t->column[fields[i]] = (int)i;
            header = false;
            continue;
        }
        // Starting from NAN leaves the fields of a short line missing; fields beyond the header's
        // are ignored.
        std::vector<double> row(t->column.size(), NAN);
        for (size_t i = 0; i < fields.size() && i < row.size(); i++) {
            char* end = nullptr;
            const char* s = fields[i].c_str();
            double v = strtod(s, &end);
            // The whole field must be a number: in "12:30" strtod stops at the colon, so the field
            // stays NAN, as texture names and empty fields do.
            if (end != s && *end == 0) row[i] = v;
        }
        t->rows.push_back(std::move(row));
    }
    return !header;
}

// One line of a panel: a table column with its look. A column of -1 is allowed, and DrawSeries
// then draws nothing for it.
struct Series {
    const char* label;
    int column;
    double scale;  // multiplies the value
    double r, g, b;
    bool dashed;
    bool wraps;  // an angle: no line across a wrap
};

// A plot with its own value range: lo lies on the bottom edge, hi on the top one, and grid lines
// come every `tick`.
struct Panel {
    const char* title;
    const char* unit;
    double lo, hi, tick;
    std::vector<Series> series;
};

const double kWidth = 1600, kHeight = 1120;
// The right margin holds the legend; the top one holds the title.
const double kLeft = 90, kRight = 230, kTop = 70, kBottom = 60, kGap = 40;

void Text(cairo_t* cr, double x, double y, const char* s, double size, bool bold, int align) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    // align is 0 for text starting at x, 1 for centred on it and 2 for ending at it. The last two
    // subtract the bearing, so that the inked part, not the pen's advance, is what lines up.
    double dx = align == 0 ? 0 : (align == 1 ? -e.width / 2 - e.x_bearing : -e.width - e.x_bearing);
    cairo_move_to(cr, x + dx, y);
    cairo_show_text(cr, s);
}

// The sky colour is what the weather passes were lit with: the previous weather's pass, or the
// next one's when only it was drawn. Three columns added to every row; the first one's index.
int AddSkyColour(Table* t) {
    int oldR = t->Col("old_r"), oldG = t->Col("old_g"), oldB = t->Col("old_b");
    int newR = t->Col("new_r"), newG = t->Col("new_g"), newB = t->Col("new_b");
    // Rows are as wide as the column map, so the first value pushed below lands at this index. The
    // names are not added to the map, which is why the index is returned and handed to Panels.
    int skyR = (int)t->column.size();
    for (auto& row : t->rows) {
        // Red decides for all three channels, because the trace leaves all the fields of an
        // undrawn pass empty together. The choice is made afresh for each row.
        bool useOld = oldR >= 0 && !std::isnan(row[oldR]);
        row.push_back(useOld ? row[oldR] : (newR >= 0 ? row[newR] : NAN));
        row.push_back(useOld ? row[oldG] : (newG >= 0 ? row[newG] : NAN));
        row.push_back(useOld ? row[oldB] : (newB >= 0 ? row[newB] : NAN));
    }
    return skyR;
}

// Binds the four panels to the trace's columns. A pass keeps its colour in the opacity and
// rotation panels, and the next weather is dashed so that it shows over the previous one.
std::vector<Panel> Panels(const Table& t, int skyR) {
    const int skyG = skyR + 1, skyB = skyR + 2;
    return {
        {"Sky colour of the weather passes",
         "",
         0.0,
         1.2,
         0.2,
         {{"red", skyR, 1, 0.85, 0.15, 0.15, false, false},
          {"green", skyG, 1, 0.15, 0.65, 0.2, false, false},
          {"blue", skyB, 1, 0.2, 0.3, 0.9, false, false}}},
        {"Opacity of the passes",
         "alpha",
         0.0,
         255.0,
         51.0,
         {{"stars", t.Col("stars_alpha"), 1, 0.45, 0.25, 0.7, false, false},
          {"previous weather", t.Col("old_alpha"), 1, 0.9, 0.5, 0.1, false, false},
          {"next weather", t.Col("new_alpha"), 1, 0.1, 0.6, 0.7, true, false}}},
        {"Rotation of the passes",
         "degrees",
         0.0,
         360.0,
         90.0,
         {{"stars", t.Col("stars_rotation"), 1, 0.45, 0.25, 0.7, false, true},
          {"previous weather", t.Col("old_rotation"), 1, 0.9, 0.5, 0.1, false, true},
          {"next weather", t.Col("new_rotation"), 1, 0.1, 0.6, 0.7, true, true}}},
        {"Cross-fade, night and water",
         "",
         0.0,
         1.0,
         0.25,
         {{"interpolation", t.Col("interp"), 1, 0.2, 0.2, 0.2, false, false},
          {"day/night balance", t.Col("daynight"), 1, 0.3, 0.3, 0.75, false, false},
          {"under water", t.Col("underwater"), 1, 0.1, 0.55, 0.6, true, false}}},
    };
}

// The page the panels are drawn on: the game clock across, from x0 to x1 hours.
struct Page {
    cairo_t* cr;
    // A reference: the table must outlive the page.
    const Table& t;
    int hours, skip;  // columns
    double x0, x1;
    double plotW, panelH;
    double step;  // hours between the clock's ticks

    // Maps hours linearly onto the plot. With x0 6, x1 18 and a plot 1280 wide, 12 o'clock lies at
    // 90 + 640 = 730. x1 must be above x0, which DrawChart sees to.
    double X(double h) const { return kLeft + (h - x0) / (x1 - x0) * plotW; }
};

// One panel's grid, axes and labels.
void DrawGrid(const Page& g, const Panel& panel, double top) {
    cairo_t* cr = g.cr;
    // Cairo's y grows downwards, so the value is subtracted from the bottom edge: lo gives top +
    // panelH, hi gives top.
    auto Y = [&](double v) { return top + g.panelH - (v - panel.lo) / (panel.hi - panel.lo) * g.panelH; };
    cairo_set_line_width(cr, 1);
    // The small allowance keeps the top line when the repeated additions end slightly above hi.
    for (double v = panel.lo; v <= panel.hi + 1e-9; v += panel.tick) {
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, kLeft, Y(v) + 0.5);
        cairo_line_to(cr, kLeft + g.plotW, Y(v) + 0.5);
        cairo_stroke(cr);
        char label[32];
        snprintf(label, sizeof label, panel.hi > 10 ? "%.0f" : "%.2g", v);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        Text(cr, kLeft - 8, Y(v) + 4, label, 11, false, 2);
    }
    // Starts at the first multiple of the step inside the range, so ticks fall on round times:
    // from 5.2 with a step of 3, the first is 6.
    for (double h = ceil(g.x0 / g.step) * g.step; h <= g.x1 + 1e-9; h += g.step) {
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        // The half pixel puts a line one unit wide on one pixel column instead of blurring it over
        // two.
        cairo_move_to(cr, floor(g.X(h)) + 0.5, top);
        cairo_line_to(cr, floor(g.X(h)) + 0.5, top + g.panelH);
        cairo_stroke(cr);
        // Hours past 24 wrap, so 25.5 reads 01:30. The second modulo catches a time just short of
        // midnight that rounds to 1440 minutes and turns it into 00:00.
        long m = lround(fmod(h, 24.0) * 60.0) % 1440;
        char label[16];
        snprintf(label, sizeof label, "%02ld:%02ld", m / 60, m % 60);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        Text(cr, g.X(h), top + g.panelH + 15, label, 11, false, 1);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, kLeft + 0.5, top + 0.5, g.plotW, g.panelH);
    cairo_stroke(cr);
    Text(cr, kLeft, top - 8, panel.title, 14, true, 0);
    if (panel.unit[0]) {
        cairo_save(cr);
        // Moving the origin first makes the label turn about its own centre and read upwards; the
        // restore keeps the turn off what is drawn next.
        cairo_translate(cr, kLeft - 55, top + g.panelH / 2);
        cairo_rotate(cr, -M_PI / 2);
        Text(cr, 0, 0, panel.unit, 11, false, 1);
        cairo_restore(cr);
    }
}

// The time skips as dashed lines across a panel; the first panel names them.
void DrawSkips(const Page& g, double top, bool named) {
    cairo_t* cr = g.cr;
    for (const auto& row : g.t.rows) {
        // A missing skip is NAN, which compares false, so such a row draws no line.
        if (row[g.skip] > 0) {
            double sx = g.X(row[g.hours]);
            double dash[] = {4, 3};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_move_to(cr, sx, top);
            cairo_line_to(cr, sx, top + g.panelH);
            cairo_stroke(cr);
            // The dash pattern stays in the context until it is changed, so it is cleared for the
            // lines that follow.
            cairo_set_dash(cr, nullptr, 0, 0);
            if (named) {
                char label[48];
                snprintf(label, sizeof label, "skip %.0f min", row[g.skip]);
                Text(cr, sx + 4, top + 14, label, 11, false, 0);
            }
        }
    }
}

// A panel's series, clipped to the panel; a line breaks where a value is missing, the clock
// jumps or an angle wraps.
void DrawSeries(const Page& g, const Panel& panel, double top) {
    cairo_t* cr = g.cr;
    auto Y = [&](double v) { return top + g.panelH - (v - panel.lo) / (panel.hi - panel.lo) * g.panelH; };
    // The save and restore bracket the clip; without the restore the legend, which lies right of
    // the plot, would be cut away.
    cairo_save(cr);
    cairo_rectangle(cr, kLeft, top, g.plotW, g.panelH);
    cairo_clip(cr);
    for (const Series& s : panel.series) {
        // A trace without this column still gets the panel's other lines.
        if (s.column < 0) continue;
        cairo_set_source_rgb(cr, s.r, s.g, s.b);
        cairo_set_line_width(cr, 1.6);
        double dash[] = {7, 4};
        // A dash count of 0 means a solid line.
        cairo_set_dash(cr, dash, s.dashed ? 2 : 0, 0);
        bool drawing = false;
        double lastX = 0, lastV = 0;
        for (const auto& row : g.t.rows) {
            double h = row[g.hours], v = row[s.column] * s.scale;
            if (std::isnan(h) || std::isnan(v)) {
                // The next value present then starts a new piece with move_to, leaving a gap
                // rather than a line across the missing frames.
                drawing = false;
                continue;
            }
            // Breaks the line after more than 0.05 hours (3 minutes), when the clock runs back, or
            // when an angle moves over 180 degrees: 359 to 1 differs by 358 and breaks, 350 to 355
            // is joined.
            bool jump = drawing && (h - lastX > 0.05 || h < lastX || (s.wraps && fabs(v - lastV) > 180));
            if (!drawing || jump) {
                if (drawing) cairo_stroke(cr);
                cairo_move_to(cr, g.X(h), Y(v));
                drawing = true;
            } else {
                cairo_line_to(cr, g.X(h), Y(v));
            }
            lastX = h;
            lastV = v;
        }
        // Draws the last piece, which no later jump would draw.
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    cairo_restore(cr);
}

// The legend beside a panel.
void DrawLegend(const Page& g, const Panel& panel, double top) {
    cairo_t* cr = g.cr;
    double ly = top + 16;
    for (const Series& s : panel.series) {
        cairo_set_source_rgb(cr, s.r, s.g, s.b);
        cairo_set_line_width(cr, 2.5);
        double dash[] = {7, 4};
        cairo_set_dash(cr, dash, s.dashed ? 2 : 0, 0);
        cairo_move_to(cr, kLeft + g.plotW + 16, ly - 4);
        cairo_line_to(cr, kLeft + g.plotW + 46, ly - 4);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        Text(cr, kLeft + g.plotW + 54, ly, s.label, 12, false, 0);
        ly += 20;
    }
}

// The whole chart: the title, each panel under the one before, the clock's caption.
void DrawChart(cairo_t* cr, const Table& t, int hours, int skip, const std::vector<Panel>& panels,
               const std::string& title) {
    double x0 = t.rows.front()[hours], x1 = x0;
    for (const auto& row : t.rows) {
        if (!std::isnan(row[hours])) x1 = std::max(x1, row[hours]);
    }
    // A trace of one moment has no width, and Page::X would divide by zero; it gets one minute.
    if (x1 <= x0) x1 = x0 + 1.0 / 60.0;

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    Text(cr, kLeft, 40, title.c_str(), 22, true, 0);

    const double plotW = kWidth - kLeft - kRight;
    // Four panels share 1120 - 70 - 60 - 3 * 40 = 870, so each is 217.5 high.
    const double panelH = (kHeight - kTop - kBottom - kGap * (panels.size() - 1)) / panels.size();
    // Ticks on the clock: every 3 hours for a day, finer for short runs.
    double span = x1 - x0;
    // A span of 24 hours gets 3-hour ticks, 6 hours gets hourly ones, 2 hours quarters, and half
    // an hour every 5 minutes.
    double step = span > 12 ? 3.0 : span > 4 ? 1.0 : span > 1 ? 0.25 : 1.0 / 12.0;
    const Page page{cr, t, hours, skip, x0, x1, plotW, panelH, step};

    for (size_t p = 0; p < panels.size(); p++) {
        double top = kTop + p * (panelH + kGap);
        // The grid goes first so that the skips and the series lie over it.
        DrawGrid(page, panels[p], top);
        if (skip >= 0) DrawSkips(page, top, p == 0);
        DrawSeries(page, panels[p], top);
        DrawLegend(page, panels[p], top);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    Text(cr, kLeft + plotW / 2, kHeight - 18, "game clock", 13, false, 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: celestrova-sim-chart TRACE.csv OUT.png [TITLE]\n");
        return 2;
    }
    Table t;
    // DrawChart takes the first row without asking, so a trace with no rows has to stop here.
    if (!ReadTable(argv[1], &t) || t.rows.empty()) {
        fprintf(stderr, "celestrova-sim-chart: cannot read a trace from %s\n", argv[1]);
        return 1;
    }
    const std::string title = argc > 3 ? argv[3] : "Celestrova";
    int hours = t.Col("hours");
    int skip = t.Col("skip");
    // Only the clock is required; other missing columns come out as -1 and their lines are left
    // out.
    if (hours < 0) {
        fprintf(stderr, "celestrova-sim-chart: %s has no \"hours\" column\n", argv[1]);
        return 1;
    }
    // Must come before Panels, which needs the index of the added columns.
    const int skyR = AddSkyColour(&t);
    const std::vector<Panel> panels = Panels(t, skyR);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, (int)kWidth, (int)kHeight);
    cairo_t* cr = cairo_create(surface);
    DrawChart(cr, t, hours, skip, panels, title);
    // Cairo hands back an error object when it cannot make a surface, and calls on it do nothing,
    // so this one status covers that failure as well as the writing.
    cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        fprintf(stderr, "celestrova-sim-chart: cannot write %s: %s\n", argv[2], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
