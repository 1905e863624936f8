// The fault suites' sample sky and game session.
#include "session.h"

#include <string.h>

#include <ostream>

namespace faults {

const char kAllTweaksOn[] =
    "[Game tweaks]\nNoLowClouds = 1\nNoHorizonClouds = 1\nNoVolumetricClouds = 1\nNoVanillaStars = 1\n";

// Each flag gates its own files only: with textures off and the manifest on, the manifest still
// names day, rain and stars though no such texture was written here.
void WriteSky(ModuleHarness& h, const Sky& sky) {
    const std::string texdb = "files/texdb/celestrova/";
    if (sky.textures) {
        h.WriteTexture(texdb, "day", 2, 2, 120, 160, 230, 255);
        h.WriteTexture(texdb, "rain", 2, 2, 90, 90, 100, 255);
        h.WriteTexture(texdb, "stars", 2, 2, 10, 10, 20, 255);
    }
    if (sky.manifest) h.WriteFile(texdb + "skyboxes.dat", "skytexs\n0, day\n8, rain\n20, stars\nend\n");
    if (sky.dome) h.WriteDome(texdb + "skybox.dff", 8, "day");
}

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.kind << " " << s.name << " " << s.a << " " << s.b << "}";
}

// The counts cover this session alone because old events are cleared first. With the whole sample
// sky they come to 5 draws: one by day, then sky and stars in each of two night frames.
Session RunSession() {
    gtasa_events_clear();
    Session s;
    s.init3Result = gtasa_run_init3(reinterpret_cast<void*>(0x1234));

    gtasa_set_weather(0, 0, 0, 0.0f);
    gtasa_set_day_night_balance(0.0f);
    gtasa_run_frame();

    gtasa_set_weather(8, 8, 0, 1.0f);
    gtasa_set_day_night_balance(0.9f);
    const int16_t dark[6] = {5, 5, 10, 5, 5, 10};
    gtasa_set_colours(dark);
    gtasa_run_frame();

    // Weather, balance and colours are not reset from here on, so the last frame is a night frame
    // too.
    gtasa_set_camera_gate(200.0f);
    s.passTimeResults.push_back(gtasa_run_pass_time(100));
    gtasa_set_camera_gate(160.0f);
    s.passTimeResults.push_back(gtasa_run_pass_time(0));
    gtasa_run_frame();

    // Session gives its counters no initial values, so they must be zeroed before the loop
    // increments them.
    s.draws = s.renderStates = s.otherEvents = 0;
    for (int i = 0; i < gtasa_event_count(); ++i) {
        const GtasaEvent* e = gtasa_event_get(i);
        // Seen keeps the name as its own string, so a result can still be compared after another
        // session clears the events.
        switch (e->kind) {
        case GE_ROUTINE:
        case GE_CLOUD_PART: s.routines.push_back(Seen{e->kind, e->name, e->a, e->b}); break;
        case GE_DRAW: ++s.draws; break;
        case GE_RENDER_STATE: ++s.renderStates; break;
        default: ++s.otherEvents; break;
        }
    }
    return s;
}

}  // namespace faults
