// The curves of the run: trace columns of every frame (each pass's opacity, turn, lighting colour
// and fog), as floats, gathered from the scout while it plays ahead; a frame's values are the ones
// the trace writes for it. The scout hands them over in runs of frames; a change drops those past
// the first frame it changes.
#pragma once

#include <stddef.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frame_data.h"

namespace studio {

// The columns, trace columns all: [{"name", "format"}], the format the trace writes each in.
const std::vector<std::string>& CurveColumns();
nlohmann::json CurveColumnsReport();
// One frame's values, CurveColumns().size() of them into `out`; NaN for a pass not drawn.
void CurveRow(const FrameData& frame, float* out);

class RunCurves {
public:
    explicit RunCurves(long frames = 0) { Reset(frames); }
    void Reset(long frames);
    // Rows of `count` frames from `from` on, frame after frame (count times the columns); false
    // when they do not follow on the frames held (a gap before them).
    bool Take(long from, long count, const float* rows);
    // The frames from `from` on are no longer the run's.
    void Drop(long from);
    // Frames held, from frame 0.
    long through() const { return through_; }
    long frames() const { return frames_; }
    // The frames held, column after column: through() values of each column.
    std::string ByColumn() const;

private:
    long frames_ = 0, through_ = 0;
    std::vector<float> values_;  // by column, frames_ each
};

}  // namespace studio
