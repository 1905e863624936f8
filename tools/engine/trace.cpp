// The trace's rows: numbers in fixed formats, so that two builds of the module that see the same
// give the same bytes; a pass not drawn leaves its fields empty.
#include "trace.h"

#include <string.h>

#include "frame_matrix.h"
#include "scenario.h"

namespace sim {

namespace {

const char* const kPassNames[3] = {"stars", "old", "new"};
const char* const kPassFields[10] = {"texture", "alpha", "rotation", "scale_xy", "scale_z",
                                     "r",       "g",     "b",        "fogtype",  "fogdensity"};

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
    char buf[64];
    snprintf(buf, sizeof buf, format, args...);
    return buf;
}

void AddPass(std::vector<std::string>* out, const std::vector<GtasaDraw>& draws) {
    if (draws.empty()) {
        out->insert(out->end(), 10, std::string());
        return;
    }
    const GtasaDraw& d = draws.back();
    float rot, xy, z;
    MatrixRotationScale(d.matrix, &rot, &xy, &z);
    float r = d.fullAmbient ? 1.0f : d.ambient[0];
    float g = d.fullAmbient ? 1.0f : d.ambient[1];
    float b = d.fullAmbient ? 1.0f : d.ambient[2];
    out->push_back(d.textureName);
    out->push_back(Format("%d", d.alpha));
    out->push_back(Format("%.4f", rot));
    out->push_back(Format("%.4f", xy));
    out->push_back(Format("%.4f", z));
    out->push_back(Format("%.5f", r));
    out->push_back(Format("%.5f", g));
    out->push_back(Format("%.5f", b));
    out->push_back(Format("%d", d.fogEnable ? d.fogType : 0));
    out->push_back(Format("%.6g", d.fogDensity));
}

}  // namespace

const std::vector<std::string>& TraceColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c = {"frame", "clock",      "hours",   "old",      "new", "interp", "region",
                                      "wind",  "underwater", "farclip", "daynight", "sun", "skip"};
        for (const char* p : kPassNames) {
            for (const char* f : kPassFields) c.push_back(std::string(p) + "_" + f);
        }
        return c;
    }();
    return columns;
}

std::vector<std::string> TraceFields(long frame, const GameState& s, const DayValues& day, long skipped,
                                     const FrameDraws& draws) {
    std::vector<std::string> out;
    out.reserve(TraceColumns().size());
    out.push_back(Format("%ld", frame));
    out.push_back(FormatClock(s.clock));
    out.push_back(Format("%.6f", s.clock / 60.0));
    out.push_back(Format("%d", s.oldWeather));
    out.push_back(Format("%d", s.newWeather));
    out.push_back(Format("%.5f", s.interpolation));
    out.push_back(Format("%d", s.region));
    out.push_back(Format("%.4g", s.wind));
    out.push_back(Format("%.4g", s.underWater));
    out.push_back(Format("%.6g", s.farClip));
    out.push_back(Format("%.4f", day.dayNight));
    out.push_back(Format("%.4f", day.sunHeight));
    out.push_back(Format("%ld", skipped));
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

void WriteTraceRow(FILE* f, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); i++) {
        if (i) fputc(',', f);
        fputs(CsvText(fields[i]).c_str(), f);
    }
    fputc('\n', f);
}

}  // namespace sim
