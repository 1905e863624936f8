// The reports read what the stand-in loader and game recorded of the module's start.
#include "reports.h"

#include <math.h>

#include "daymodel.h"
#include "module_globals.h"
#include "playback.h"
#include "standin/gtasa.h"
#include "standin/qrv.h"

namespace studio {

using nlohmann::json;

// Goes through the recorded ReadValue calls in order and keeps one row for each section and key,
// taken from the first read; later reads of the same pair are skipped. An empty value counts as
// missing.
json SettingsReport() {
    json keys = json::array();
    for (int i = qrv_call_find(0, "ReadValue"); i >= 0; i = qrv_call_find(i + 1, "ReadValue")) {
        const QrvCall* c = qrv_call_get(i);
        bool known = false;
        for (const json& k : keys) known = known || (k["section"] == c->str[0] && k["key"] == c->str[1]);
        if (known) continue;
        std::string value = c->str[2];
        bool missing = value.empty();
        // The search starts at the read itself, so a write recorded before it is not taken, and
        // the first match ends the search. With no matching write the value stays empty and the
        // row is still marked missing.
        if (missing) {
            // The module writes its default for a key the file misses.
            for (int w = qrv_call_find(i, "WriteValue"); w >= 0; w = qrv_call_find(w + 1, "WriteValue")) {
                const QrvCall* d = qrv_call_get(w);
                if (std::string(d->str[0]) == c->str[0] && std::string(d->str[1]) == c->str[1]) {
                    value = d->str[2];
                    break;
                }
            }
        }
        keys.push_back({{"section", c->str[0]}, {"key", c->str[1]}, {"value", value}, {"missing", missing}});
    }
    return keys;
}

json SlotsReport() {
    json slots = json::array();
    sim::SlotRecord** table = sim::ModuleSlots();
    for (int i = 0; i < sim::kWeatherCount; i++) {
        // A null table, an empty slot and a texture without a name all end as JSON null, so the
        // list keeps one row per slot whatever was loaded.
        const void* texture = table && table[i] ? table[i]->texture : nullptr;
        const char* name = texture ? gtasa_texture_name(texture) : nullptr;
        slots.push_back({{"slot", i}, {"weather", sim::WeatherName(i)}, {"texture", name ? json(name) : json()}});
    }
    return slots;
}

std::vector<double> RunClock(const EditedScenario& scenario) {
    std::vector<double> clock;
    clock.reserve(scenario.frames());
    sim::Playback playback(scenario.events(), scenario.fps());
    while (playback.frames() < scenario.frames()) clock.push_back(playback.Next().state.clock);
    return clock;
}

// At 30 fps a clock that starts at 600 gives [0, 600], and frame 90 is expected at 600 + 90 / 30 =
// 603. If it reads 720 there, [90, 720] is added and later frames are measured from it. The
// comparison is exact, so the expected value is worked out from the last jump in one step; adding
// a frame's time again and again would gather rounding errors and report false jumps.
json ClockJumps(const std::vector<double>& clock, int fps) {
    json jumps = json::array();
    double base = 0.0;
    long from = 0;
    for (size_t f = 0; f < clock.size(); f++) {
        // The clock runs on from its last jump as Playback works it out.
        if (f > 0 && clock[f] == base + (double)((long)f - from) / fps) continue;
        base = clock[f];
        from = (long)f;
        jumps.push_back({from, base});
    }
    return jumps;
}

long FrameAtClock(const std::vector<double>& clock, int minute) {
    // Frame 0 has no frame before it; -1 lies below every minute of the day.
    double previous = -1.0;
    for (size_t f = 0; f < clock.size(); f++) {
        if (sim::Reached(previous, clock[f], minute)) return (long)f;
        previous = clock[f];
    }
    return -1;
}

json CheckReport(const sim::CheckResult& r) {
    json findings = json::array();
    for (const sim::CheckFinding& f : r.findings) {
        findings.push_back({{"file", f.file},
                            {"line", f.line},
                            {"kind", f.error ? "error" : "note"},
                            {"text", f.text},
                            {"slots", f.slots}});
    }
    return {{"findings", findings},
            {"errors", r.errors},
            {"manifest", r.manifest},
            {"settings", r.settings},
            {"dome", r.dome}};
}

}  // namespace studio
