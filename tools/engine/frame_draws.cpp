#include "frame_draws.h"

#include <math.h>

#include "frame_matrix.h"
#include "module_globals.h"

namespace sim {

FrameDraws CollectDraws() {
    FrameDraws out;
    std::vector<GtasaDraw> weather;
    for (int i = gtasa_event_find(0, GE_DRAW, nullptr); i >= 0; i = gtasa_event_find(i + 1, GE_DRAW, nullptr)) {
        const GtasaDraw& d = gtasa_event_get(i)->draw;
        out.all.push_back(d);
        if (d.fullAmbient)
            out.stars.push_back(d);
        else
            weather.push_back(d);
    }
    if (weather.size() >= 2) {
        out.previous.push_back(weather[0]);
        for (size_t i = 1; i < weather.size(); i++) out.next.push_back(weather[i]);
    } else if (weather.size() == 1) {
        // A lone weather pass is the previous weather's when it has the module's previous-weather
        // scale; the next weather's dome is 5 % larger.
        static const float* oldScale = static_cast<const float*>(ModuleGlobal("oldSkyboxScale"));
        float rot, xy, z;
        MatrixRotationScale(weather[0].matrix, &rot, &xy, &z);
        bool previous = oldScale && fabsf(xy - oldScale[0]) <= fabsf(oldScale[0]) * 1e-4f;
        (previous ? out.previous : out.next).push_back(weather[0]);
    }
    return out;
}

}  // namespace sim
