// The scenario reader: one event per line, whitespace-separated words, '#' starts a comment.
// Every number must be whole and finite; anything else is an error naming the line.
#include "scenario.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "file_read.h"
#include "paths.h"

namespace sim {

namespace {

// strtod stops at the first character it can't use, so the end has to be the terminator: "1.5x"
// fails. It also accepts "inf" and "nan", which isfinite turns away. `out` is written on success
// alone.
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
    // strtoll sets errno on overflow but doesn't clear it on success, so an old ERANGE would fail
    // a good number.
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

// Exactly two digits, so "5" and "005" both fail. `out` is written before the check against `max`:
// "75" with a max of 59 leaves 75 there and returns false.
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

// Returns false so that a reader can set the reason and leave in one statement.
bool Fail(std::string* why, const std::string& text) {
    *why = text;
    return false;
}

// The words of a line, its comment cut off.
std::vector<std::string> Words(std::string line) {
    // The cut is made at the first '#' even inside a word: "wind 3#gust" leaves "wind" and "3".
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string word;
    while (words >> word) w.push_back(word);
    return w;
}

// When an event applies: a frame number fN, or a game time.
bool ReadTime(const std::string& word, ScenarioEvent* e, std::string* why) {
    // Words come from operator>>, which gives no empty ones, so the first character exists.
    if (word[0] == 'f') {
        long long f;
        // A lone "f" leaves an empty text, which ParseInteger refuses. The upper limit fits a
        // 32-bit long, so the cast below loses nothing.
        if (!ParseInteger(word.substr(1), 0, 1000000000, &f)) return Fail(why, "bad frame number \"" + word + "\"");
        e->frame = (long)f;
        return true;
    }
    // `frame` stays at -1 here, which is how FrameAt knows to use the seconds.
    if (!ParseGameTime(word, &e->seconds)) return Fail(why, "bad time \"" + word + "\" (H:MM, H:MM:SS or fN)");
    return true;
}

using Args = std::vector<std::string>;

// Each event's arguments into the event; false with the reason. `name` is the event's word.
bool ReadClock(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    long s;
    // ParseGameTime accepts hours past a day because it also reads run times; a clock has to stay
    // below 24:00.
    if (!ParseGameTime(a[0], &s) || s >= 24 * 3600) return Fail(why, "bad clock time \"" + a[0] + "\"");
    // Dividing by 60.0 keeps the seconds as a fraction: 6:30:30 is 23430 seconds, or 390.5
    // minutes.
    e->value = s / 60.0;
    return true;
}

bool ReadMonth(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    long long n;
    if (!ParseInteger(a[0], 1, 12, &n)) return Fail(why, "bad month \"" + a[0] + "\" (1 to 12)");
    e->type1 = (int)n;
    return true;
}

bool ReadWeatherType(const std::string& word, int* type, std::string* why) {
    long long n;
    if (!ParseInteger(word, 0, 65535, &n)) return Fail(why, "bad weather type \"" + word + "\"");
    *type = (int)n;
    return true;
}

bool ReadWeather(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    if (!ReadWeatherType(a[0], &e->type1, why) || !ReadWeatherType(a[1], &e->type2, why)) return false;
    // Without a third word the value keeps its default of 0, so "weather 1 2" reads the same as
    // "weather 1 2 0".
    if (a.size() == 3 && !ParseNumber(a[2], &e->value)) return Fail(why, "bad interpolation \"" + a[2] + "\"");
    return true;
}

bool ReadInterp(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    if (!ParseNumber(a[0], &e->value)) return Fail(why, "bad interpolation \"" + a[0] + "\"");
    return true;
}

bool ReadFade(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    if (!ReadWeatherType(a[0], &e->type1, why)) return false;
    long long frames;
    long secs;
    // A plain whole number is tried first: "90" is 90 frames. "1:30" fails that at the colon and
    // becomes 5400 game seconds, with `on` marking the unit. A span of zero is refused in either
    // form.
    if (ParseInteger(a[1], 1, 1000000000, &frames)) {
        e->span = (long)frames;
    } else if (ParseGameTime(a[1], &secs) && secs > 0) {
        e->span = secs;
        e->on = true;
    } else {
        return Fail(why, "bad fade span \"" + a[1] + "\" (frames above 0, or H:MM)");
    }
    return true;
}

bool ReadForced(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    if (a[0] == "none") {
        // type1 stays 0 here, which is also a type a line can give, so `automatic` is what sets
        // "none" apart from "forced 0".
        e->automatic = true;
        return true;
    }
    return ReadWeatherType(a[0], &e->type1, why);
}

bool ReadRegion(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    // Names are tried before numbers; "sf" and "2" end up as the same event.
    for (const Region& r : kRegions) {
        if (a[0] == r.name) {
            e->type1 = r.value;
            return true;
        }
    }
    long long n;
    if (!ParseInteger(a[0], 0, 65535, &n)) return Fail(why, "bad region \"" + a[0] + "\"");
    e->type1 = (int)n;
    return true;
}

bool ReadNumber(const std::string& name, const Args& a, ScenarioEvent* e, std::string* why) {
    if (!ParseNumber(a[0], &e->value)) return Fail(why, "bad number \"" + a[0] + "\" for \"" + name + "\"");
    return true;
}

bool ReadTimeStep(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    if (a[0] == "auto") {
        e->automatic = true;
        return true;
    }
    if (!ParseNumber(a[0], &e->value)) return Fail(why, "bad time step \"" + a[0] + "\"");
    return true;
}

bool ReadSkip(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    long long n;
    if (!ParseInteger(a[0], 0, 4294967295LL, &n)) return Fail(why, "bad skip amount \"" + a[0] + "\"");
    // Each whole number in this range has an exact double, so nothing is rounded.
    e->value = (double)n;
    return true;
}

bool ReadSwitch(const std::string& word, bool* on, std::string* why) {
    if (!ParseSwitch(word, on)) return Fail(why, "bad switch \"" + word + "\" (on or off)");
    return true;
}

bool ReadCheat(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    long long n;
    if (!ParseInteger(a[0], 0, 110, &n)) return Fail(why, "bad cheat number \"" + a[0] + "\" (0 to 110)");
    e->type1 = (int)n;
    return ReadSwitch(a[1], &e->on, why);
}

bool ReadExtraColour(const std::string&, const Args& a, ScenarioEvent* e, std::string* why) {
    return ReadSwitch(a[0], &e->on, why);
}

// Lets "end" have a row like the other events; the argument count has already been checked against
// zero.
bool ReadNothing(const std::string&, const Args&, ScenarioEvent*, std::string*) { return true; }

// The events a line may name: the word, what it becomes, how many arguments it takes (as said
// when the count is off) and how they are read.
struct EventRule {
    const char* name;
    EventKind kind;
    // Both bounds are inclusive. The readers index their arguments without looking at the size, so
    // `fewest` must cover each argument a reader takes unasked.
    size_t fewest, most;
    const char* usage;
    bool (*read)(const std::string& name, const Args& args, ScenarioEvent* e, std::string* why);
};
// ReadLine knows an event word only through its row here, so a new EventKind needs one too. Both
// spellings of "extracolour" give the same kind.
const EventRule kEvents[] = {
    {"clock", EventKind::Clock, 1, 1, "H:MM or H:MM:SS", ReadClock},
    {"month", EventKind::Month, 1, 1, "a month 1 to 12", ReadMonth},
    {"weather", EventKind::Weather, 2, 3, "OLD NEW [INTERP]", ReadWeather},
    {"interp", EventKind::Interp, 1, 1, "a value", ReadInterp},
    {"fade", EventKind::Fade, 2, 2, "NEW and a span (frames, or H:MM)", ReadFade},
    {"forced", EventKind::Forced, 1, 1, "a weather type or none", ReadForced},
    {"region", EventKind::Region, 1, 1, "a number or countryside, la, sf, vegas, desert", ReadRegion},
    {"wind", EventKind::Wind, 1, 1, "a number", ReadNumber},
    {"underwater", EventKind::UnderWater, 1, 1, "a number", ReadNumber},
    {"farclip", EventKind::FarClip, 1, 1, "a number", ReadNumber},
    {"timescale", EventKind::TimeScale, 1, 1, "a number", ReadNumber},
    {"gate", EventKind::Gate, 1, 1, "a number", ReadNumber},
    {"timestep", EventKind::TimeStep, 1, 1, "a number or auto", ReadTimeStep},
    {"skip", EventKind::Skip, 1, 1, "an amount of game minutes", ReadSkip},
    {"cheat", EventKind::Cheat, 2, 2, "N on|off", ReadCheat},
    {"extracolour", EventKind::ExtraColour, 1, 1, "on|off", ReadExtraColour},
    {"extracolor", EventKind::ExtraColour, 1, 1, "on|off", ReadExtraColour},
    {"end", EventKind::End, 0, 0, "nothing", ReadNothing},
};

// A line of two words or more: its time, then its event and the event's arguments.
bool ReadLine(const std::vector<std::string>& w, ScenarioEvent* e, std::string* why) {
    // The message uses w[0], so the line must have at least one word; ParseScenario skips those
    // with none.
    if (w.size() < 2) return Fail(why, "expected a time and an event, found \"" + w[0] + "\"");
    if (!ReadTime(w[0], e, why)) return false;
    const std::string& name = w[1];
    for (const EventRule& rule : kEvents) {
        if (name != rule.name) continue;
        const Args args(w.begin() + 2, w.end());
        // This has to come before the reader runs, since it is what makes a[0] and a[1] valid
        // there.
        if (args.size() < rule.fewest || args.size() > rule.most)
            return Fail(why, "\"" + name + "\" takes " + rule.usage);
        e->kind = rule.kind;
        return rule.read(name, args, e, why);
    }
    return Fail(why, "unknown event \"" + name + "\"");
}

}  // namespace

bool ParseGameTime(const std::string& text, long* seconds) {
    size_t c1 = text.find(':');
    // Needs one to six characters before the first colon, so ":30" and a text without a colon both
    // fail. The cap also bounds what atol is given.
    if (c1 == std::string::npos || c1 == 0 || c1 > 6) return false;
    for (size_t i = 0; i < c1; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    long hours = atol(text.substr(0, c1).c_str());
    size_t c2 = text.find(':', c1 + 1);
    int minutes = 0, secs = 0;
    // For "1:02:03" the colons are at 1 and 4, so the minutes are the two characters from 2. A
    // third colon ends up in the seconds text, which is then too long for TwoDigits.
    if (!TwoDigits(text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), 59, &minutes))
        return false;
    if (c2 != std::string::npos && !TwoDigits(text.substr(c2 + 1), 59, &secs)) return false;
    *seconds = hours * 3600 + minutes * 60 + secs;
    return true;
}

std::string FormatClock(double minutes) {
    double m = fmod(minutes, 1440.0);
    // fmod keeps the sign of its first argument: -30 minutes becomes 1410, shown as 23:30:00.
    if (m < 0) m += 1440.0;
    // The small addition keeps a product that rounding left just under a whole second from showing
    // the second before: 59.9999999 gives 60, shown as 00:01:00. It can also lift the total to
    // 86400, which the hour's remainder by 24 brings back to 00.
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
        // The first "end" in file order decides, and for a list that passes CheckOrder it is also
        // the earliest.
        if (e.kind == EventKind::End) return e.FrameAt(fps);
    }
    return -1;
}

// The result depends on the rate, because fN stays put while game times scale. "0:02" followed by
// "f50" is in order at 25 fps, where both are frame 50, but not at 30 fps, where the first moves
// to frame 60.
bool Scenario::CheckOrder(int fps, std::string* error) const {
    long last = 0;
    int lastLine = 0;
    for (const ScenarioEvent& e : events) {
        long f = e.FrameAt(fps);
        // Events on the same frame pass, as they apply in the order written.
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
    if (!common::IsReadableFile(path) || !common::ReadWholeFile(path, &text)) {
        *error = "cannot read the scenario file " + path;
        return false;
    }
    return ParseScenario(text, path, out, error);
}

// Stops at the first bad line, and the events read before it stay in `out`. Time order isn't
// looked at here, since that needs a frame rate; CheckOrder does it.
bool ParseScenario(const std::string& text, const std::string& name, Scenario* out, std::string* error) {
    out->path = name;
    out->events.clear();
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines count too, so that messages give the line an editor shows.
    for (int number = 1; std::getline(lines, line); number++) {
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        // A new event for each line, so that fields a reader leaves alone hold their defaults.
        ScenarioEvent e;
        e.line = number;
        std::string why;
        if (!ReadLine(words, &e, &why)) {
            *error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        out->events.push_back(e);
    }
    return true;
}

}  // namespace sim
