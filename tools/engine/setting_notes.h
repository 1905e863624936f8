// The module's settings as a person changes them: for each key its section, kind, default, the
// values that make sense and what it does (src/settings/setting_notes.h), and how the module reads
// a value's text, with what it makes of a text that is not a value of its kind. The studio's page,
// the READMEs' settings tables, the sample settings file's comments and the checker say what this
// says. Plain C++: the native studio
// server compiles it too.
#pragma once

#include <string>
#include <vector>

namespace sim {

enum class SettingKind { Switch, Whole, Number };

struct SettingNote {
    const char* section;
    const char* key;
    SettingKind kind;
    double byDefault;  // the module's own (a float's as the float holds it)
    double least, most;
    const char* line;
};

// Every key the module reads, in the order it reads them: the game tweaks, then the sky's.
const std::vector<SettingNote>& SettingNotes();
// The note of a key; null for one the module does not read.
const SettingNote* FindSettingNote(const std::string& section, const std::string& key);

// "switch", "whole number", "number".
const char* KindName(SettingKind kind);
// A value as the module writes it for a missing key ("1", "2", "0.001200").
std::string ModuleText(const SettingNote& note, double value);
// A value as a person reads it: "on" and "off", "2", "0.0012".
std::string ShortText(const SettingNote& note, double value);

// What the module makes of a value's text (as the settings service gives it: trimmed).
struct SettingReading {
    bool missing = false;    // empty: the module writes its default and uses it
    bool asWritten = false;  // a value of its kind, read as it is written
    bool inRange = false;    // and within the values that make sense
    double value = 0;        // what the module reads (a switch: 0 or 1)
    // Why the reading is not the text's value, or the value is outside the sense; "" when it is
    // neither: "is not 0 or 1: the module reads it as 0, off".
    std::string problem;
};
SettingReading ReadSettingText(const SettingNote& note, const std::string& text);

// The values that make sense, as a person reads them: "1 or 0", "0.1 to 0.5".
std::string SenseText(const SettingNote& note);

// The README's table of the settings, in Markdown.
std::string SettingsTable();
// The sections and keys of a settings file with the module's defaults, each key after a comment
// saying what it does (the sample settings file's).
std::string SettingsFileKeys();
// The players' README's list of the settings: each key with its default and sense, and what it
// does on the lines below, in plain text within 98 columns.
std::string SettingsList();

}  // namespace sim
