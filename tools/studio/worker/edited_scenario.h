// The scenario the studio plays: the scenario file's events with the page's changes, each a
// scenario line at a frame ("f10500 wind 2"), applied after the file's events of that frame.
#pragma once

#include <string>
#include <vector>

#include "scenario.h"

namespace studio {

class EditedScenario {
public:
    // Reads the scenario file; false with one line in *error.
    bool Load(const std::string& path, int fps, std::string* error);
    // The run's length: up to the scenario's end, else a game day.
    long frames() const { return frames_; }
    int fps() const { return fps_; }
    const std::string& path() const { return base_.path; }

    // Replaces the changes with `lines` (one event a line, each at a frame "fN" before the run's
    // end); false with one line in *error, the changes as they were. *from is the first frame the
    // replaced changes touch (frames() when none).
    bool SetEdits(const std::string& lines, long* from, std::string* error);
    const std::string& edits() const { return editText_; }

    // The file's events with the changes, in the order they apply.
    const std::vector<sim::ScenarioEvent>& events() const { return events_; }
    // Whether each of events() is one of the changes.
    const std::vector<bool>& changed() const { return changed_; }
    // The scenario file's text with the changes put in where they apply, each marked.
    std::string SavedText() const;

private:
    void Merge();

    sim::Scenario base_;
    std::string baseText_;
    int fps_ = 30;
    long frames_ = 0;
    std::vector<sim::ScenarioEvent> edits_;  // in frame order
    std::vector<std::string> editLines_;     // the line of each, as given
    std::string editText_;
    std::vector<sim::ScenarioEvent> events_;
    std::vector<bool> changed_;
};

}  // namespace studio
