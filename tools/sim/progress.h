// The batch run's progress on stderr: a bar once the run has taken a second; on a terminal it
// redraws in place, elsewhere a line marks each quarter.
#pragma once

namespace sim {

class Progress {
public:
    Progress(long total, bool enabled);
    void Update(long done);
    void Finish();

private:
    long total_;
    bool enabled_;
    double start_, last_ = 0.0;
    bool tty_;
    bool shown_ = false;
    int quarter_ = 0;
};

}  // namespace sim
