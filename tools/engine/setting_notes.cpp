// The notes join the module's list of tunables (their keys, types and defaults) with the lines and
// ranges written beside it; the readings follow the module's settings store: atoi for a switch
// (nonzero: on) and a whole number, atof taken to a float for a number, the default for an empty
// text. The module is 32-bit: its atoi gives the nearest 32-bit value of a number past that range.
#include "setting_notes.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "settings/setting_notes.h"
#include "settings/tunable_list.h"

namespace sim {

namespace {

// Left without a body, so a tunable of a type other than the three below doesn't compile.
template <typename T>
constexpr SettingKind KindOf();
template <>
constexpr SettingKind KindOf<bool>() {
    return SettingKind::Switch;
}
template <>
constexpr SettingKind KindOf<int32_t>() {
    return SettingKind::Whole;
}
template <>
constexpr SettingKind KindOf<float>() {
    return SettingKind::Number;
}

struct Tunable {
    const char* name;
    const char* key;
    SettingKind kind;
    double byDefault;
};
struct TunableNote {
    const char* name;
    double least, most;
    const char* line;
};

// The value goes through the tunable's own type first, so the default shown carries that type's
// rounding.
#define CELESTROVA_TUNABLE_OF(type, name, key, builtIn) {#name, key, KindOf<type>(), (double)(type)(builtIn)},
constexpr Tunable kTunables[] = {CELESTROVA_TUNABLES(CELESTROVA_TUNABLE_OF)};
#undef CELESTROVA_TUNABLE_OF
#define CELESTROVA_NOTE_OF(name, least, most, line) {#name, least, most, line},
constexpr TunableNote kTunableNotes[] = {CELESTROVA_TUNABLE_NOTES(CELESTROVA_NOTE_OF)};
#undef CELESTROVA_NOTE_OF

// Ends at the first difference or at the terminator both share, so neither text is read past its
// end.
constexpr bool SameText(const char* a, const char* b) { return *a == *b && (*a == 0 || SameText(a + 1, b + 1)); }
constexpr bool NotesMatch(size_t i = 0) {
    return i == sizeof kTunables / sizeof kTunables[0] ||
           (SameText(kTunables[i].name, kTunableNotes[i].name) && NotesMatch(i + 1));
}
// The counts are compared first: && then keeps NotesMatch from indexing past a shorter list of
// notes. SettingNotes pairs the two arrays by index and relies on this.
static_assert(sizeof kTunables / sizeof kTunables[0] == sizeof kTunableNotes / sizeof kTunableNotes[0] && NotesMatch(),
              "a note for every tunable, in the list's order");

struct TweakNote {
    const char* key;
    const char* line;
};
#define CELESTROVA_TWEAK_OF(key, line) {key, line},
constexpr TweakNote kTweakNotes[] = {CELESTROVA_TWEAK_NOTES(CELESTROVA_TWEAK_OF)};
#undef CELESTROVA_TWEAK_OF

// `format` must take exactly one double. Text past 63 characters is cut off.
std::string Number(const char* format, double value) {
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// Built on the first call and unchanged afterwards, so the pointers FindSettingNote hands out stay
// valid. Each section's notes stand together, which the listings below need to print each heading
// once.
const std::vector<SettingNote>& SettingNotes() {
    static const std::vector<SettingNote> notes = [] {
        std::vector<SettingNote> all;
        for (const TweakNote& t : kTweakNotes)
            all.push_back({"Game tweaks", t.key, SettingKind::Switch, 0, 0, 1, t.line});
        for (size_t i = 0; i < sizeof kTunables / sizeof kTunables[0]; i++) {
            const Tunable& t = kTunables[i];
            const TunableNote& n = kTunableNotes[i];
            all.push_back({"Skybox", t.key, t.kind, t.byDefault, n.least, n.most, n.line});
        }
        return all;
    }();
    return notes;
}

// Null when no note has this exact section and key; case matters.
const SettingNote* FindSettingNote(const std::string& section, const std::string& key) {
    for (const SettingNote& n : SettingNotes()) {
        if (section == n.section && key == n.key) return &n;
    }
    return nullptr;
}

const char* KindName(SettingKind kind) {
    switch (kind) {
    case SettingKind::Switch: return "switch";
    case SettingKind::Whole: return "whole number";
    case SettingKind::Number: return "number";
    }
    return "";
}

std::string ModuleText(const SettingNote& note, double value) {
    switch (note.kind) {
    case SettingKind::Switch: return value != 0 ? "1" : "0";
    // No exponent, because atoi would stop at it: two million is written "2000000", where
    // ShortText's "%g" gives "2e+06", read as 2.
    case SettingKind::Whole: return Number("%.0f", value);
    case SettingKind::Number: return Number("%f", (double)(float)value);
    }
    return "";
}

std::string ShortText(const SettingNote& note, double value) {
    if (note.kind == SettingKind::Switch) return value != 0 ? "on" : "off";
    return Number("%g", value);
}

// `value` is what the module will work with, even for a bad text; `asWritten` says whether the
// text really means that value, and `problem` tells the user why not.
SettingReading ReadSettingText(const SettingNote& note, const std::string& text) {
    SettingReading r;
    if (text.empty()) {
        r.missing = true;
        // An empty text counts as in range without the default being compared with the limits.
        r.asWritten = r.inRange = true;
        r.value = note.byDefault;
        return r;
    }
    const char* s = text.c_str();
    char* end = nullptr;
    if (note.kind == SettingKind::Number) {
        errno = 0;
        // "1.5abc" gives 1.5 and "abc" gives 0, as atof would, but neither counts as written.
        // "1e50" doesn't fit a float and fails the isfinite test.
        double d = strtod(s, &end);
        float f = (float)d;
        r.value = f;
        // A number so small that the float holds 0 for it is not what it says either.
        r.asWritten = end != s && *end == 0 && isfinite(f) && (f != 0 || d == 0);
        if (!r.asWritten) r.problem = "is not a number (the module reads " + Number("%g", f) + ")";
    } else {
        errno = 0;
        long long whole = strtoll(s, &end, 10);
        // Taken before the clamp below, which hides the overflow: "3000000000" ends as 2147483647,
        // and only `fits` still tells that the text said something else.
        const bool fits = errno == 0 && whole >= INT32_MIN && whole <= INT32_MAX;
        if (whole > INT32_MAX) whole = INT32_MAX;
        if (whole < INT32_MIN) whole = INT32_MIN;
        const bool complete = end != s && *end == 0 && fits;
        if (note.kind == SettingKind::Switch) {
            // "2" switches the setting on as the module would, yet is reported, because only 0 and
            // 1 count as written.
            r.value = whole != 0 ? 1 : 0;
            r.asWritten = complete && (whole == 0 || whole == 1);
            if (!r.asWritten)
                r.problem = std::string("is not 0 or 1: the module reads it as ") + (whole != 0 ? "on" : "off");
        } else {
            r.value = (double)whole;
            r.asWritten = complete;
            if (!r.asWritten) r.problem = "is not a whole number (the module reads " + Number("%.0f", r.value) + ")";
        }
    }
    // A number as the float the module holds.
    const bool number = note.kind == SettingKind::Number;
    // The limits get the same rounding as the value. 0.1 as a float is slightly more than 0.1 as a
    // double, so with a limit of 0.1 the text "0.1" would otherwise be out of range.
    const double least = number ? (double)(float)note.least : note.least;
    const double most = number ? (double)(float)note.most : note.most;
    // A text that isn't as written is never in range, and it keeps the problem it was given above.
    r.inRange = r.asWritten && r.value >= least && r.value <= most;
    if (r.asWritten && !r.inRange)
        r.problem = "is outside " + SenseText(note) + ", the values that make sense (the module uses it as it is)";
    return r;
}

std::string SenseText(const SettingNote& n) {
    return n.kind == SettingKind::Switch ? "1 or 0" : ShortText(n, n.least) + " to " + ShortText(n, n.most);
}

std::string SettingsTable() {
    std::string out = "| section | key | kind | default | makes sense | what it does |\n|---|---|---|---|---|---|\n";
    for (const SettingNote& n : SettingNotes()) {
        // The texts go in unescaped, so a note's line must not contain a vertical bar.
        out += std::string("| ") + n.section + " | " + n.key + " | " + KindName(n.kind) + " | " +
               ShortText(n, n.byDefault) + " | " + SenseText(n) + " | " + n.line + " |\n";
    }
    return out;
}

namespace {

// `text`'s words on lines of at most `width` columns (a word longer than a line on its own), each
// line starting with `prefix`.
std::string Wrapped(const std::string& prefix, const std::string& text, size_t width) {
    std::string out, line = prefix;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // The width includes the prefix. At width 10, "; abc" plus a space and "defg" is exactly
        // 10 and stays on one line. The first test stops an overlong word from leaving a line with
        // only the prefix before it.
        if (line.size() > prefix.size() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = prefix;
        }
        line += (line.size() > prefix.size() ? " " : "") + word;
        at = end + 1;
    }
    // The last line is still pending when the loop ends; an empty text gives the prefix alone.
    return out + line + "\n";
}

const size_t kTextWidth = 98;

}  // namespace

std::string SettingsFileKeys() {
    std::string out, section;
    for (const SettingNote& n : SettingNotes()) {
        // A heading is written when the section changes, with a blank line before each but the
        // first.
        if (section != n.section) out += std::string(section.empty() ? "" : "\n") + "[" + n.section + "]\n";
        section = n.section;
        const std::string kind = std::string(KindName(n.kind)) + ", " + SenseText(n);
        out += Wrapped("; ", std::string(n.line) + " (" + kind + ")", kTextWidth) + n.key + " = " +
               ModuleText(n, n.byDefault) + "\n";
    }
    return out;
}

std::string SettingsList() {
    std::string out, section;
    for (const SettingNote& n : SettingNotes()) {
        if (section != n.section) out += std::string(section.empty() ? "" : "\n") + "  [" + n.section + "]\n";
        section = n.section;
        // Switches appear as 1 or 0 here, the form the settings file takes, where ShortText would
        // say on or off.
        const std::string value =
            n.kind == SettingKind::Switch ? ModuleText(n, n.byDefault) : ShortText(n, n.byDefault);
        out += std::string("  ") + n.key + " = " + value + "   (" + KindName(n.kind) + ", " + SenseText(n) + ")\n" +
               Wrapped("      ", n.line, kTextWidth);
    }
    return out;
}

}  // namespace sim
