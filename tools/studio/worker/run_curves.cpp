// A pass's values are the trace's own (PassOf), so that a curve at a frame reads as the frame's
// table does.
#include "run_curves.h"

#include <math.h>
#include <string.h>

#include "trace.h"

namespace studio {

namespace {

// The order here must stay that of the passes array in CurveRow, and the order of kFields that of
// its values array. A column's index is pass * 6 + field, so old_fogdensity is 1 * 6 + 5 = 11.
const char* const kPasses[3] = {"stars", "old", "new"};
const char* const kFields[6] = {"alpha", "rotation", "r", "g", "b", "fogdensity"};

}  // namespace

const std::vector<std::string>& CurveColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c;
        for (const char* p : kPasses) {
            for (const char* f : kFields) c.push_back(std::string(p) + "_" + f);
        }
        return c;
    }();
    return columns;
}

nlohmann::json CurveColumnsReport() {
    nlohmann::json columns = nlohmann::json::array();
    for (const std::string& c : CurveColumns()) columns.push_back({{"name", c}, {"format", sim::TraceFormat(c)}});
    return columns;
}

// The caller provides room for all 18 floats. A pass that is not drawn still takes its six places,
// so later columns do not shift.
void CurveRow(const FrameData& frame, float* out) {
    const std::vector<GtasaDraw>* passes[3] = {&frame.draws.stars, &frame.draws.previous, &frame.draws.next};
    for (int p = 0; p < 3; p++) {
        const sim::PassValues v = sim::PassOf(*passes[p]);
        const float values[6] = {(float)v.alpha, v.rotation, v.r, v.g, v.b, v.fogDensity};
        for (int f = 0; f < 6; f++) *out++ = v.drawn ? values[f] : NAN;
    }
}

// Room for the whole run is taken at once, because a column starts at c * frames_ and must not
// move as frames arrive.
void RunCurves::Reset(long frames) {
    frames_ = frames;
    through_ = 0;
    values_.assign((size_t)frames * CurveColumns().size(), NAN);
}

// With 10 frames held, a run from 10 appends and one from 4 overwrites, while one from 11 is
// refused. The checks come before any write, so a refused run changes nothing.
bool RunCurves::Take(long from, long count, const float* rows) {
    if (from < 0 || count < 0 || from > through_ || from + count > frames_) return false;
    const size_t columns = CurveColumns().size();
    for (long i = 0; i < count; i++) {
        // Rows come frame by frame and are stored column by column.
        for (size_t c = 0; c < columns; c++) values_[c * frames_ + from + i] = rows[i * columns + c];
    }
    // Rewriting earlier frames must not shorten what is held.
    if (from + count > through_) through_ = from + count;
    return true;
}

// Only the count goes back; the old values stay in the buffer, out of ByColumn's reach, until Take
// overwrites them.
void RunCurves::Drop(long from) {
    if (from < through_) through_ = from < 0 ? 0 : from;
}

// Columns are packed to the frames held: with 40 of 100 frames held, column 2 is read from float
// 200 and lands at byte 2 * 40 * 4 = 320.
std::string RunCurves::ByColumn() const {
    std::string out;
    const size_t columns = CurveColumns().size();
    out.reserve(columns * through_ * sizeof(float));
    for (size_t c = 0; c < columns; c++)
        out.append(reinterpret_cast<const char*>(values_.data() + c * frames_), through_ * sizeof(float));
    return out;
}

}  // namespace studio
