// The clock times of the previews, as a list gives them: kPreviewTimes, or one the command line
// gives instead.
#pragma once

#include <string>
#include <vector>

#include "preview_picture.h"

namespace sim {

// "HH:MM,HH:MM,..." (or "" or "none", no previews) into minutes of the day; false with the item
// that is not a clock time of whole minutes in `bad`.
bool ParsePreviewTimes(const std::string& text, std::vector<int>* minutes, std::string* bad);

}  // namespace sim
