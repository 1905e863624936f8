// The lines of an INI file, read as the stand-in loader's settings service reads them:
// "[Section]" headers, "Key = Value" lines (key and value trimmed of blanks), ';' and '#'
// comments; a line end may be "\r\n". The loader's store keeps them to write the file back, and
// the checker finds the line of each key in them.
#pragma once

#include <string>
#include <vector>

namespace common {

struct IniLine {
    enum Kind { kOther, kSection, kKey };
    Kind kind = kOther;   // kOther: a comment, a blank line, or a line that is neither
    int number = 0;       // from 1
    std::string text;     // as read, without its line end
    std::string section;  // kSection: its name; kKey: the section the key lies in ("" before any)
    std::string key, value;
};

std::vector<IniLine> ReadIniLines(const std::string& text);

}  // namespace common
