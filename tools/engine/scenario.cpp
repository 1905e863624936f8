// The scenario reader: one event per line, whitespace-separated words, '#' starts a comment.
// Every number must be whole and finite; anything else is an error naming the line.
#include "scenario.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "files.h"

namespace sim {

namespace {

bool ParseNumber(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = strtod(s.c_str(), &end);
    if (*end != 0 || errno == ERANGE || !isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseInteger(const std::string& s, long long lo, long long hi, long long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(s.c_str(), &end, 10);
    if (*end != 0 || errno == ERANGE || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ParseSwitch(const std::string& s, bool* on) {
    if (s == "on" || s == "1") {
        *on = true;
        return true;
    }
    if (s == "off" || s == "0") {
        *on = false;
        return true;
    }
    return false;
}

bool TwoDigits(const std::string& s, int max, int* out) {
    if (s.size() != 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return false;
    *out = (s[0] - '0') * 10 + (s[1] - '0');
    return *out <= max;
}

struct Region {
    const char* name;
    int value;
};
const Region kRegions[] = {{"countryside", 0}, {"la", 1}, {"sf", 2}, {"vegas", 3}, {"desert", 4}};

}  // namespace

bool ParseGameTime(const std::string& text, long* seconds) {
    size_t c1 = text.find(':');
    if (c1 == std::string::npos || c1 == 0 || c1 > 6) return false;
    for (size_t i = 0; i < c1; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    long hours = atol(text.substr(0, c1).c_str());
    size_t c2 = text.find(':', c1 + 1);
    int minutes = 0, secs = 0;
    if (!TwoDigits(text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), 59, &minutes))
        return false;
    if (c2 != std::string::npos && !TwoDigits(text.substr(c2 + 1), 59, &secs)) return false;
    *seconds = hours * 3600 + minutes * 60 + secs;
    return true;
}

std::string FormatClock(double minutes) {
    double m = fmod(minutes, 1440.0);
    if (m < 0) m += 1440.0;
    long total = (long)floor(m * 60.0 + 1e-6);
    char buf[16];
    snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", (total / 3600) % 24, (total / 60) % 60, total % 60);
    return buf;
}

long ScenarioEvent::FrameAt(int fps) const {
    if (frame >= 0) return frame;
    // fps frames per game minute: a game second is fps / 60 frames, rounded to the nearest.
    return (long)((seconds * (long long)fps + 30) / 60);
}

long Scenario::EndFrame(int fps) const {
    for (const ScenarioEvent& e : events) {
        if (e.kind == EventKind::End) return e.FrameAt(fps);
    }
    return -1;
}

bool Scenario::CheckOrder(int fps, std::string* error) const {
    long last = 0;
    int lastLine = 0;
    for (const ScenarioEvent& e : events) {
        long f = e.FrameAt(fps);
        if (f < last) {
            *error = path + ":" + std::to_string(e.line) + ": this event comes before the one on line " +
                     std::to_string(lastLine) + " (events must be in time order)";
            return false;
        }
        last = f;
        lastLine = e.line;
    }
    return true;
}

bool ReadScenario(const std::string& path, Scenario* out, std::string* error) {
    std::string text;
    if (!IsReadableFile(path) || !ReadTextFile(path, &text)) {
        *error = "cannot read the scenario file " + path;
        return false;
    }
    return ParseScenario(text, path, out, error);
}

bool ParseScenario(const std::string& text, const std::string& name, Scenario* out, std::string* error) {
    out->path = name;
    out->events.clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) w.push_back(word);
        if (w.empty()) continue;

        auto fail = [&](const std::string& why) {
            *error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        if (w.size() < 2) return fail("expected a time and an event, found \"" + w[0] + "\"");

        ScenarioEvent e;
        e.line = number;
        if (w[0][0] == 'f') {
            long long f;
            if (!ParseInteger(w[0].substr(1), 0, 1000000000, &f)) return fail("bad frame number \"" + w[0] + "\"");
            e.frame = (long)f;
        } else if (!ParseGameTime(w[0], &e.seconds)) {
            return fail("bad time \"" + w[0] + "\" (H:MM, H:MM:SS or fN)");
        }

        const std::string& ev = w[1];
        const size_t args = w.size() - 2;
        auto arg = [&](size_t i) -> const std::string& { return w[i + 2]; };
        auto need = [&](size_t lo, size_t hi, const char* usage) {
            if (args < lo || args > hi) return fail(std::string("\"") + ev + "\" takes " + usage);
            return true;
        };
        long long n;
        if (ev == "clock") {
            if (!need(1, 1, "H:MM or H:MM:SS")) return false;
            long s;
            if (!ParseGameTime(arg(0), &s) || s >= 24 * 3600) return fail("bad clock time \"" + arg(0) + "\"");
            e.kind = EventKind::Clock;
            e.value = s / 60.0;
        } else if (ev == "month") {
            if (!need(1, 1, "a month 1 to 12")) return false;
            if (!ParseInteger(arg(0), 1, 12, &n)) return fail("bad month \"" + arg(0) + "\" (1 to 12)");
            e.kind = EventKind::Month;
            e.type1 = (int)n;
        } else if (ev == "weather") {
            if (!need(2, 3, "OLD NEW [INTERP]")) return false;
            long long a, b;
            if (!ParseInteger(arg(0), 0, 65535, &a)) return fail("bad weather type \"" + arg(0) + "\"");
            if (!ParseInteger(arg(1), 0, 65535, &b)) return fail("bad weather type \"" + arg(1) + "\"");
            e.kind = EventKind::Weather;
            e.type1 = (int)a;
            e.type2 = (int)b;
            if (args == 3 && !ParseNumber(arg(2), &e.value)) return fail("bad interpolation \"" + arg(2) + "\"");
        } else if (ev == "interp") {
            if (!need(1, 1, "a value")) return false;
            if (!ParseNumber(arg(0), &e.value)) return fail("bad interpolation \"" + arg(0) + "\"");
            e.kind = EventKind::Interp;
        } else if (ev == "fade") {
            if (!need(2, 2, "NEW and a span (frames, or H:MM)")) return false;
            if (!ParseInteger(arg(0), 0, 65535, &n)) return fail("bad weather type \"" + arg(0) + "\"");
            e.kind = EventKind::Fade;
            e.type1 = (int)n;
            long long frames;
            long secs;
            if (ParseInteger(arg(1), 1, 1000000000, &frames)) {
                e.span = (long)frames;
            } else if (ParseGameTime(arg(1), &secs) && secs > 0) {
                e.span = secs;
                e.on = true;
            } else {
                return fail("bad fade span \"" + arg(1) + "\" (frames above 0, or H:MM)");
            }
        } else if (ev == "forced") {
            if (!need(1, 1, "a weather type or none")) return false;
            e.kind = EventKind::Forced;
            if (arg(0) == "none") {
                e.automatic = true;
            } else if (ParseInteger(arg(0), 0, 65535, &n)) {
                e.type1 = (int)n;
            } else {
                return fail("bad weather type \"" + arg(0) + "\"");
            }
        } else if (ev == "region") {
            if (!need(1, 1, "a number or countryside, la, sf, vegas, desert")) return false;
            e.kind = EventKind::Region;
            bool found = false;
            for (const Region& r : kRegions) {
                if (arg(0) == r.name) {
                    e.type1 = r.value;
                    found = true;
                }
            }
            if (!found) {
                if (!ParseInteger(arg(0), 0, 65535, &n)) return fail("bad region \"" + arg(0) + "\"");
                e.type1 = (int)n;
            }
        } else if (ev == "wind" || ev == "underwater" || ev == "farclip" || ev == "timescale" || ev == "gate") {
            if (!need(1, 1, "a number")) return false;
            if (!ParseNumber(arg(0), &e.value)) return fail("bad number \"" + arg(0) + "\" for \"" + ev + "\"");
            e.kind = ev == "wind"         ? EventKind::Wind
                     : ev == "underwater" ? EventKind::UnderWater
                     : ev == "farclip"    ? EventKind::FarClip
                     : ev == "timescale"  ? EventKind::TimeScale
                                          : EventKind::Gate;
        } else if (ev == "timestep") {
            if (!need(1, 1, "a number or auto")) return false;
            e.kind = EventKind::TimeStep;
            if (arg(0) == "auto") {
                e.automatic = true;
            } else if (!ParseNumber(arg(0), &e.value)) {
                return fail("bad time step \"" + arg(0) + "\"");
            }
        } else if (ev == "skip") {
            if (!need(1, 1, "an amount of game minutes")) return false;
            if (!ParseInteger(arg(0), 0, 4294967295LL, &n)) return fail("bad skip amount \"" + arg(0) + "\"");
            e.kind = EventKind::Skip;
            e.value = (double)n;
        } else if (ev == "cheat") {
            if (!need(2, 2, "N on|off")) return false;
            if (!ParseInteger(arg(0), 0, 110, &n)) return fail("bad cheat number \"" + arg(0) + "\" (0 to 110)");
            if (!ParseSwitch(arg(1), &e.on)) return fail("bad switch \"" + arg(1) + "\" (on or off)");
            e.kind = EventKind::Cheat;
            e.type1 = (int)n;
        } else if (ev == "extracolour" || ev == "extracolor") {
            if (!need(1, 1, "on|off")) return false;
            if (!ParseSwitch(arg(0), &e.on)) return fail("bad switch \"" + arg(0) + "\" (on or off)");
            e.kind = EventKind::ExtraColour;
        } else if (ev == "end") {
            if (!need(0, 0, "nothing")) return false;
            e.kind = EventKind::End;
        } else {
            return fail("unknown event \"" + ev + "\"");
        }
        out->events.push_back(e);
    }
    return true;
}

}  // namespace sim
