// The settings service's stores: INI files kept line by line, so that a save gives back every
// line the user wrote and changes only the values that were written.
#pragma once

#include <list>
#include <string>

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
    struct Line {
        enum Kind { Other, Section, Key } kind;
        std::string text;     // as read; Other and Section lines are written back as they came
        std::string section;  // Section: its name; Key: the section the key lies in
        std::string key;
        std::string value;
        bool changed;  // a Key whose value was written: written back as "Key = Value"
    };
    // A list, not a vector: lines never move, so value pointers handed out stay valid.
    std::list<Line> lines_;
};
