// The user's settings file and the page's changes to it. The module reads settings only at its
// start, so the worker plays a copy with the changes in; the user's file is written only when the
// user saves: atomically, the file before kept beside it as Celestrova.SA.bak.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "settings_store.h"

namespace studio {

class SettingsFile {
public:
    // `folder` holds the user's Celestrova.SA (it may be missing); the copy is written in `copyFolder`.
    void Use(const std::string& folder, const std::string& copyFolder);
    // Reads the user's file again (it changed on disk); the changes stay.
    void Reload();
    // A change to one key; a value the same as the file's drops the change.
    void Change(const std::string& section, const std::string& key, const std::string& value);
    void Discard() { changes_.clear(); }
    bool changed() const { return !changes_.empty(); }
    bool changed(const std::string& section, const std::string& key) const {
        return changes_.count({section, key}) > 0;
    }
    // Writes the copy the worker reads (the file with the changes, or no file when there is none and
    // no change); false with one line in *error.
    bool WriteCopy(std::string* error) const;
    // The same, without the changes, into `folder`.
    bool WriteFileCopy(const std::string& folder, std::string* error) const;
    // Writes the user's file with the changes, the old one kept as Celestrova.SA.bak; the changes
    // are then the file's. False with one line in *error.
    bool Save(std::string* error);
    // The changes as {"section", "key", "value", "file"} (the file's value, null when it misses the key).
    nlohmann::json Changes() const;
    // The file's own value of a key, or null.
    nlohmann::json FileValue(const std::string& section, const std::string& key) const;
    const std::string& path() const { return path_; }
    const std::string& copyFolder() const { return copyFolder_; }

private:
    std::string Text() const;
    // file_ made anew from text_.
    void Parsed();

    std::string path_, copyFolder_;
    bool exists_ = false;
    std::string text_;  // the user's file as read
    IniStore file_;     // text_, parsed (read for every key of every state)
    std::map<std::pair<std::string, std::string>, std::string> changes_;
};

}  // namespace studio
