/*
 * Splits text into lines and sorts them into section headers, keys with values, and neither,
 * carrying the latest section name down to the keys below it.
 */
#include "ini_text.h"

namespace common {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::vector<IniLine> ReadIniLines(const std::string& text) {
    std::vector<IniLine> lines;
    std::string section;
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        IniLine line;
        line.number = ++number;
        line.text = text.substr(pos, end - pos);
        // Stepping past the '\n' ends the loop after a final one: "a\n" gives one line, with no
        // empty second.
        pos = end + 1;
        // Trim takes off only blanks and tabs, so a '\r' left here would keep "[A]\r" from ending
        // in ']'.
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();

        const std::string t = Trim(line.text);
        // The first '=' splits the line: "a = b = c" gives key "a" and value "b = c".
        const size_t eq = t.find('=');
        if (t.empty() || t[0] == ';' || t[0] == '#') {
            // a comment or a blank line
        } else if (t.front() == '[' && t.back() == ']') {
            section = Trim(t.substr(1, t.size() - 2));
            line.kind = IniLine::kSection;
            line.section = section;
        } else if (eq != std::string::npos && !Trim(t.substr(0, eq)).empty()) {
            line.kind = IniLine::kKey;
            line.section = section;
            line.key = Trim(t.substr(0, eq));
            line.value = Trim(t.substr(eq + 1));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace common
