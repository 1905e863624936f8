// The settings service's stores: INI files kept line by line, so that a save gives back every
// line the user wrote and changes only the values that were written.
#pragma once

#include <list>
#include <string>

#include "ini_text.h"

class IniStore {
public:
    // Replaces the contents with the file's; a missing file leaves the store empty.
    void Load(const std::string& path);
    // Writes a temporary file beside `path` and renames it over `path`; false if it cannot.
    bool Save(const std::string& path) const;

    // The value text, or null when the key is absent. The pointer stays valid until the same key
    // is written with another value.
    const char* Read(const std::string& section, const std::string& key) const;
    void Write(const std::string& section, const std::string& key, const std::string& value);

    void Parse(const std::string& text);
    std::string Text() const;

private:
    // kOther and kSection lines are written back as they came; a kKey line whose value was
    // written (changed) as "Key = Value".
    struct Line : common::IniLine {
        bool changed = false;
    };
    // A list, not a vector: lines never move, so value pointers handed out stay valid.
    std::list<Line> lines_;
};
