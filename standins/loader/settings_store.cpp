// INI stores of the stand-in settings service.
#include "settings_store.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace {

// Keeps an INI file as a list of lines and edits values in place. Parse sorts each line into
// header, key or other; Read and Write search that list in file order, and Text joins it again,
// rebuilding only changed keys. Load and Save add the file access around Parse and Text. Names
// match exactly, case included, once spaces and tabs at their ends are cut. When a key is repeated
// in a section, the first one is both read and written.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

void IniStore::Parse(const std::string& text) {
    lines_.clear();
    std::string section;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without '\n' is still taken, while text ending in '\n' yields no extra empty
        // line.
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();

        // The untrimmed line is kept whatever its kind. It stays Other when no branch below claims
        // it, as with "=5", which has no key.
        Line line{Line::Other, raw, std::string(), std::string(), std::string(), false};
        std::string t = Trim(raw);
        size_t eq = t.find('=');
        if (t.empty() || t[0] == ';' || t[0] == '#') {
            // comment or blank: kept as it is
        } else if (t.front() == '[' && t.back() == ']') {
            // One character cannot be both '[' and ']', so the size is at least 2 here and the
            // subtraction cannot wrap. "[]" leads back to the empty section name.
            section = Trim(t.substr(1, t.size() - 2));
            line.kind = Line::Section;
            line.section = section;
        } else if (eq != std::string::npos && !Trim(t.substr(0, eq)).empty()) {
            line.kind = Line::Key;
            line.section = section;
            // The first '=' splits the line: " a = b=c " gives the key "a" and the value "b=c".
            line.key = Trim(t.substr(0, eq));
            line.value = Trim(t.substr(eq + 1));
        }
        lines_.push_back(line);
    }
}

std::string IniStore::Text() const {
    std::string out;
    for (const Line& line : lines_) {
        // An untouched "  a=1" comes back with its indent; after 2 is written to it, the line
        // becomes "a = 2".
        if (line.kind == Line::Key && line.changed)
            out += line.key + " = " + line.value;
        else
            out += line.text;
        out += '\n';
    }
    return out;
}

void IniStore::Load(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    // Runs even when the file could not be opened, which is what empties the store.
    Parse(text);
}

bool IniStore::Save(const std::string& path) const {
    // Written in full beside the store and renamed over it: a crash leaves the old file or the
    // new one, never half of one.
    std::string tmp = path + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so the string must be writable. Being in the
    // same folder keeps the rename within one file system.
    int fd = mkstemp(&tmp[0]);
    if (fd < 0) return false;
    std::string text = Text();
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        // write may take only part of the text, so the loop goes on from what is done.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename makes it the store, or a crash could leave
    // the new name on unfinished contents.
    if (fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

const char* IniStore::Read(const std::string& section, const std::string& key) const {
    for (const Line& line : lines_)
        if (line.kind == Line::Key && line.section == section && line.key == key) return line.value.c_str();
    return nullptr;
}

void IniStore::Write(const std::string& section, const std::string& key, const std::string& value) {
    auto after = lines_.end();  // the line a new key of this section goes after
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->kind == Line::Key && it->section == section && it->key == key) {
            // Writing an equal value leaves the line as the user typed it and keeps pointers from
            // Read valid.
            if (it->value != value) {
                it->value = value;
                it->changed = true;
            }
            return;
        }
        // Ends on the section's last header or key, so with "[A]", "a=1", a blank line and "[B]",
        // a new key of A goes right below "a=1".
        if ((it->kind == Line::Key || it->kind == Line::Section) && it->section == section) after = it;
    }
    Line line{Line::Key, std::string(), section, key, value, true};
    if (after != lines_.end()) {
        lines_.insert(std::next(after), line);
    } else if (section.empty()) {
        // Keys outside any section belong before the first header.
        lines_.push_front(line);
    } else {
        // A new section is set off by one blank line, unless the store is empty or already ends in
        // one.
        const Line* last = lines_.empty() ? nullptr : &lines_.back();
        if (last && !(last->kind == Line::Other && Trim(last->text).empty()))
            lines_.push_back(Line{Line::Other, std::string(), std::string(), std::string(), std::string(), false});
        lines_.push_back(Line{Line::Section, "[" + section + "]", section, std::string(), std::string(), false});
        lines_.push_back(line);
    }
}
