// INI stores of the stand-in settings service.
#include "settings_store.h"

#include "file_read.h"
#include "file_write.h"

namespace {

using common::IniLine;

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

void IniStore::Parse(const std::string& text) {
    lines_.clear();
    for (IniLine& read : common::ReadIniLines(text)) {
        Line line;
        static_cast<IniLine&>(line) = std::move(read);
        lines_.push_back(std::move(line));
    }
}

std::string IniStore::Text() const {
    std::string out;
    for (const Line& line : lines_) {
        if (line.kind == IniLine::kKey && line.changed)
            out += line.key + " = " + line.value;
        else
            out += line.text;
        out += '\n';
    }
    return out;
}

void IniStore::Load(const std::string& path) {
    std::string text;
    if (!common::ReadWholeFile(path, &text)) text.clear();
    Parse(text);
}

bool IniStore::Save(const std::string& path) const {
    // Written in full beside the store and renamed over it: a crash leaves the old file or the
    // new one, never half of one. The store's files are its own (0600).
    std::string error;
    return common::ReplaceFile(path, Text(), 0600, &error);
}

const char* IniStore::Read(const std::string& section, const std::string& key) const {
    for (const Line& line : lines_)
        if (line.kind == IniLine::kKey && line.section == section && line.key == key) return line.value.c_str();
    return nullptr;
}

void IniStore::Write(const std::string& section, const std::string& key, const std::string& value) {
    auto after = lines_.end();  // the line a new key of this section goes after
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->kind == IniLine::kKey && it->section == section && it->key == key) {
            if (it->value != value) {
                it->value = value;
                it->changed = true;
            }
            return;
        }
        if ((it->kind == IniLine::kKey || it->kind == IniLine::kSection) && it->section == section) after = it;
    }
    Line line;
    line.kind = IniLine::kKey;
    line.section = section;
    line.key = key;
    line.value = value;
    line.changed = true;
    if (after != lines_.end()) {
        lines_.insert(std::next(after), line);
    } else if (section.empty()) {
        // Keys outside any section belong before the first header.
        lines_.push_front(line);
    } else {
        if (!lines_.empty() && !(lines_.back().kind == IniLine::kOther && IsBlank(lines_.back().text)))
            lines_.push_back(Line());
        Line header;
        header.kind = IniLine::kSection;
        header.text = "[" + section + "]";
        header.section = section;
        lines_.push_back(header);
        lines_.push_back(line);
    }
}
