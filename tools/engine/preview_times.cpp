/*
 * Splits a comma-separated list of clock times into minutes of the day, keeping order and
 * duplicates, and stops at the first bad item.
 */
#include "preview_times.h"

#include "scenario.h"

namespace sim {

bool ParsePreviewTimes(const std::string& text, std::vector<int>* minutes, std::string* bad) {
    minutes->clear();
    if (text.empty() || text == "none") return true;
    size_t pos = 0;
    // With "12:00," `pos` reaches 6, the text's size, so the empty last item is still checked.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        long seconds = 0;
        if (!ParseGameTime(item, &seconds) || seconds % 60 != 0 || seconds >= 24 * 3600) {
            *bad = item;
            return false;
        }
        minutes->push_back((int)(seconds / 60));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}

}  // namespace sim
