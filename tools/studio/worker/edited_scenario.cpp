// The changes are read by the scenario reader itself, so they follow the file's rules; the saved
// file keeps every line of the original and puts each change before the first event after it.
#include "edited_scenario.h"

#include <algorithm>
#include <sstream>

#include "file_read.h"

namespace studio {

namespace {

// Added only in SavedText; editLines_ and edits() stay without it, so SetEdits compares lines as
// they were given.
const char* const kMark = "  # set in the studio";

// The line numbered n is at index n - 1. Text with or without a final newline gives the same
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The default refuses a kind until it is listed here; the error in SetEdits names the same five.
bool Changeable(sim::EventKind kind) {
    switch (kind) {
    case sim::EventKind::Weather:
    case sim::EventKind::Region:
    case sim::EventKind::Wind:
    case sim::EventKind::UnderWater:
    case sim::EventKind::Month: return true;
    default: return false;
    }
}

}  // namespace

bool EditedScenario::Load(const std::string& path, int fps, std::string* error) {
    fps_ = fps;
    if (!sim::ReadScenario(path, &base_, error) || !base_.CheckOrder(fps, error)) return false;
    if (!common::ReadWholeFile(path, &baseText_)) {
        *error = "cannot read the scenario file " + path;
        return false;
    }
    long end = base_.EndFrame(fps);
    // A negative end means the scenario sets none. The run is then fps frames for each minute of a
    // day, 43200 at 30 fps.
    frames_ = end >= 0 ? end : 24L * 60 * fps;
    if (frames_ <= 0) {
        *error = "the run has no frames: " + path + " ends at once";
        return false;
    }
    edits_.clear();
    editLines_.clear();
    editText_.clear();
    Merge();
    return true;
}

// The checks work on local copies before any member is touched, so a failure leaves the old
// changes whole.
bool EditedScenario::SetEdits(const std::string& text, long* from, std::string* error) {
    sim::Scenario parsed;
    if (!sim::ParseScenario(text, "change", &parsed, error)) return false;
    std::vector<std::string> lines = Lines(text);
    std::vector<std::pair<sim::ScenarioEvent, std::string>> changes;
    for (const sim::ScenarioEvent& e : parsed.events) {
        std::string line = lines[e.line - 1];
        if (e.frame < 0 || e.frame >= frames_) {
            *error = "change " + std::to_string(e.line) + ": not at a frame of the run (f0 to f" +
                     std::to_string(frames_ - 1) + ")";
            return false;
        }
        if (!Changeable(e.kind)) {
            *error = "change " + std::to_string(e.line) + ": only weather, region, wind, underwater and month change";
            return false;
        }
        changes.push_back({e, line});
    }
    // Stable, so changes of one frame keep the order they were given in.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first.frame < b.first.frame; });
    // The first frame where the old and the new changes differ: both are in frame order, and
    // changes of one frame apply in their order.
    *from = frames_;
    // Finds the first place where the two lists part and takes the earlier frame there. With old
    // changes at f100, f500 and f900 and new ones at f100 and f900, the second place holds f900
    // against f500, so *from is 500. The text counts too: a line spaced differently is a
    // difference.
    for (size_t i = 0; i < std::max(changes.size(), edits_.size()); i++) {
        bool same = i < changes.size() && i < edits_.size() && changes[i].first.frame == edits_[i].frame &&
                    changes[i].second == editLines_[i];
        if (same) continue;
        if (i < changes.size()) *from = changes[i].first.frame;
        if (i < edits_.size()) *from = std::min(*from, edits_[i].frame);
        break;
    }
    edits_.clear();
    editLines_.clear();
    editText_.clear();
    for (const auto& c : changes) {
        edits_.push_back(c.first);
        editLines_.push_back(c.second);
        editText_ += c.second + "\n";
    }
    Merge();
    return true;
}

// Both lists must be in frame order. The <= below lets the file's events of a frame go first, so a
// change at f200 lands behind the file's own f200 and applies after it.
void EditedScenario::Merge() {
    events_.clear();
    changed_.clear();
    size_t i = 0;
    auto fileEvent = [&] {
        events_.push_back(base_.events[i++]);
        changed_.push_back(false);
    };
    for (const sim::ScenarioEvent& e : edits_) {
        while (i < base_.events.size() && base_.events[i].FrameAt(fps_) <= e.frame) fileEvent();
        events_.push_back(e);
        changed_.push_back(true);
    }
    while (i < base_.events.size()) fileEvent();
}

std::string EditedScenario::SavedText() const {
    std::vector<std::string> lines = Lines(baseText_);
    // Each change goes before the line of the first event of the file that applies after it.
    std::vector<std::vector<std::string>> before(lines.size() + 1);
    for (size_t k = 0; k < edits_.size(); k++) {
        // Where no event of the file comes later, the change goes after the last line; before has
        // one extra slot for this.
        size_t at = lines.size();
        for (const sim::ScenarioEvent& e : base_.events) {
            // Strictly later, the counterpart of the <= in Merge: a change at the frame of a
            // file's event is written below that event's line.
            if (e.FrameAt(fps_) > edits_[k].frame) {
                at = (size_t)e.line - 1;
                break;
            }
        }
        before[at].push_back(editLines_[k] + kMark);
    }
    std::string out;
    for (size_t i = 0; i <= lines.size(); i++) {
        for (const std::string& l : before[i]) out += l + "\n";
        if (i < lines.size()) out += lines[i] + "\n";
    }
    return out;
}

}  // namespace studio
