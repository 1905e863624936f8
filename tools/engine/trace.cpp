// The trace's rows: numbers in fixed formats, so that two builds of the module that see the same
// give the same bytes; a pass not drawn leaves its fields empty.
#include "trace.h"

#include <string.h>

#include "frame_matrix.h"
#include "scenario.h"

namespace sim {

namespace {

const char* const kPassNames[3] = {"stars", "old", "new"};
struct Field {
    const char* name;
    const char* format;
};
// TraceFields pushes its values in this order and picks formats by these positions, so a column
// added or moved here must be changed there too. The clock is "%s" because FormatClock already
// gives text.
const Field kStateFields[13] = {{"frame", "%ld"},       {"clock", "%s"},     {"hours", "%.6f"},    {"old", "%d"},
                                {"new", "%d"},          {"interp", "%.5f"},  {"region", "%d"},     {"wind", "%.4g"},
                                {"underwater", "%.4g"}, {"farclip", "%.6g"}, {"daynight", "%.4f"}, {"sun", "%.4f"},
                                {"skip", "%ld"}};
// AddPass relies on this order in the same way, and on the count of ten when it fills in a pass
// that was not drawn.
const Field kPassFields[10] = {{"texture", "%s"},   {"alpha", "%d"},       {"rotation", "%.4f"}, {"scale_xy", "%.4f"},
                               {"scale_z", "%.4f"}, {"r", "%.5f"},         {"g", "%.5f"},        {"b", "%.5f"},
                               {"fogtype", "%d"},   {"fogdensity", "%.6g"}};

// A pass field's format, by its place in kPassFields.
const char* PassFormat(int field) { return kPassFields[field].format; }
const char* StateFormat(int field) { return kStateFields[field].format; }

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a,"b" becomes "a,""b""".
std::string CsvText(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
    // Longer results are cut to 63 characters. Only numbers go through here; the clock and the
    // texture name are pushed as they are.
    char buf[64];
    snprintf(buf, sizeof buf, format, args...);
    return buf;
}

void AddPass(std::vector<std::string>* out, const std::vector<GtasaDraw>& draws) {
    const PassValues p = PassOf(draws);
    if (!p.drawn) {
        // Ten empty fields keep the columns of the passes after this one in their places.
        out->insert(out->end(), 10, std::string());
        return;
    }
    out->push_back(p.texture);
    out->push_back(Format(PassFormat(1), p.alpha));
    out->push_back(Format(PassFormat(2), p.rotation));
    out->push_back(Format(PassFormat(3), p.scaleXY));
    out->push_back(Format(PassFormat(4), p.scaleZ));
    out->push_back(Format(PassFormat(5), p.r));
    out->push_back(Format(PassFormat(6), p.g));
    out->push_back(Format(PassFormat(7), p.b));
    out->push_back(Format(PassFormat(8), p.fogType));
    out->push_back(Format(PassFormat(9), p.fogDensity));
}

}  // namespace

// A pass may hold several draws; the last stands for it. With no draws the defaults come back,
// with `drawn` false.
PassValues PassOf(const std::vector<GtasaDraw>& draws) {
    PassValues p;
    if (draws.empty()) return p;
    const GtasaDraw& d = draws.back();
    p.drawn = true;
    p.texture = d.textureName;
    p.alpha = d.alpha;
    MatrixRotationScale(d.matrix, &p.rotation, &p.scaleXY, &p.scaleZ);
    // Full ambient light counts as white, whatever colour the draw carries.
    p.r = d.fullAmbient ? 1.0f : d.ambient[0];
    p.g = d.fullAmbient ? 1.0f : d.ambient[1];
    p.b = d.fullAmbient ? 1.0f : d.ambient[2];
    p.fogType = d.fogEnable ? d.fogType : 0;
    p.fogDensity = d.fogDensity;
    return p;
}

// Built once, at the first call: 13 state names, then ten for each of three passes under its
// prefix ("stars_alpha", "old_r"), 43 in all.
const std::vector<std::string>& TraceColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c;
        for (const Field& f : kStateFields) c.push_back(f.name);
        for (const char* p : kPassNames) {
            for (const Field& f : kPassFields) c.push_back(std::string(p) + "_" + f.name);
        }
        return c;
    }();
    return columns;
}

// Rebuilds each pass column's name to compare it. An unknown name gets "%s", the same as a text
// column.
const char* TraceFormat(const std::string& column) {
    for (const Field& f : kStateFields) {
        if (column == f.name) return f.format;
    }
    for (const char* p : kPassNames) {
        for (const Field& f : kPassFields) {
            if (column == std::string(p) + "_" + f.name) return f.format;
        }
    }
    return "%s";
}

std::vector<std::string> TraceFields(long frame, const GameState& s, const DayValues& day, long skipped,
                                     const FrameDraws& draws) {
    std::vector<std::string> out;
    out.reserve(TraceColumns().size());
    out.push_back(Format(StateFormat(0), frame));
    out.push_back(FormatClock(s.clock));
    // The clock counts minutes: 750 is written as 12.500000.
    out.push_back(Format(StateFormat(2), s.clock / 60.0));
    out.push_back(Format(StateFormat(3), s.oldWeather));
    out.push_back(Format(StateFormat(4), s.newWeather));
    out.push_back(Format(StateFormat(5), s.interpolation));
    out.push_back(Format(StateFormat(6), s.region));
    out.push_back(Format(StateFormat(7), s.wind));
    out.push_back(Format(StateFormat(8), s.underWater));
    out.push_back(Format(StateFormat(9), s.farClip));
    out.push_back(Format(StateFormat(10), day.dayNight));
    out.push_back(Format(StateFormat(11), day.sunHeight));
    out.push_back(Format(StateFormat(12), skipped));
    // The order must be that of kPassNames: previous fills the "old" columns and next the "new"
    // ones.
    AddPass(&out, draws.stars);
    AddPass(&out, draws.previous);
    AddPass(&out, draws.next);
    return out;
}

void WriteTraceHeader(FILE* f) {
    const std::vector<std::string>& columns = TraceColumns();
    for (size_t i = 0; i < columns.size(); i++) {
        if (i) fputc(',', f);
        fputs(columns[i].c_str(), f);
    }
    fputc('\n', f);
}

// Quoting is done here and not in TraceFields, whose other callers get the plain values. The
// header needs none, as its names hold only letters and underscores.
void WriteTraceRow(FILE* f, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); i++) {
        if (i) fputc(',', f);
        fputs(CsvText(fields[i]).c_str(), f);
    }
    fputc('\n', f);
}

}  // namespace sim
