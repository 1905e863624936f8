// The text with the changes is the stand-in settings service's own: its INI store keeps every line
// of the file and rewrites only the values written, as the loader does on the phone.
#include "settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "file_read.h"
#include "file_write.h"

namespace studio {

namespace {

const char* const kFile = "Celestrova.SA";

}  // namespace

void SettingsFile::Use(const std::string& folder, const std::string& copyFolder) {
    path_ = folder + "/" + kFile;
    copyFolder_ = copyFolder;
    Reload();
}

void SettingsFile::Reload() {
    exists_ = common::ReadWholeFile(path_, &text_);
    if (!exists_) text_.clear();
    Parsed();
    // A change the file now holds is no change any more.
    for (auto it = changes_.begin(); it != changes_.end();) {
        nlohmann::json v = FileValue(it->first.first, it->first.second);
        if (v.is_string() && v.get<std::string>() == it->second)
            it = changes_.erase(it);
        else
            ++it;
    }
}

void SettingsFile::Parsed() {
    file_ = IniStore();
    file_.Parse(text_);
}

nlohmann::json SettingsFile::FileValue(const std::string& section, const std::string& key) const {
    const char* v = file_.Read(section, key);
    return v ? nlohmann::json(v) : nlohmann::json();
}

void SettingsFile::Change(const std::string& section, const std::string& key, const std::string& value) {
    nlohmann::json v = FileValue(section, key);
    if (v.is_string() && v.get<std::string>() == value)
        changes_.erase({section, key});
    else
        changes_[{section, key}] = value;
}

std::string SettingsFile::Text() const {
    IniStore store = file_;
    for (const auto& c : changes_) store.Write(c.first.first, c.first.second, c.second);
    return store.Text();
}

bool SettingsFile::WriteCopy(std::string* error) const {
    std::string copy = copyFolder_ + "/" + kFile;
    if (!exists_ && changes_.empty()) {
        unlink(copy.c_str());
        return true;
    }
    return common::ReplaceFile(copy, exists_ && changes_.empty() ? text_ : Text(), 0644, error);
}

bool SettingsFile::WriteFileCopy(const std::string& folder, std::string* error) const {
    std::string copy = folder + "/" + kFile;
    if (!exists_) {
        unlink(copy.c_str());
        return true;
    }
    return common::ReplaceFile(copy, text_, 0644, error);
}

bool SettingsFile::Save(std::string* error) {
    mode_t mode = 0644;
    struct stat st;
    if (exists_ && stat(path_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        // The file as it was, kept beside it; written whole before the file is replaced.
        if (!common::ReplaceFile(path_ + ".bak", text_, mode, error)) return false;
    }
    std::string text = Text();
    if (!common::ReplaceFile(path_, text, mode, error)) return false;
    text_ = text;
    exists_ = true;
    Parsed();
    changes_.clear();
    return true;
}

nlohmann::json SettingsFile::Changes() const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : changes_) {
        out.push_back({{"section", c.first.first},
                       {"key", c.first.second},
                       {"value", c.second},
                       {"file", FileValue(c.first.first, c.first.second)}});
    }
    return out;
}

}  // namespace studio
