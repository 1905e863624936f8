// Watches the sky folder, the settings file and the other files the studio plays (the scenario,
// a dome given apart): inotify on their folders, or, where inotify is not to be had, a look at
// every file's size and time four times a second (also when CELESTROVA_STUDIO_POLL is set). A burst of changes (a paint program writes a
// file in several steps) is reported once it has been quiet for a moment.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace studio {

class FileWatch {
public:
    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watches every file in `folders` and the files `files` (in whatever folder); calls `changed`
    // on the watch's own thread `quietMs` after the last change of a burst.
    void Start(const std::vector<std::string>& folders, const std::vector<std::string>& files, int quietMs,
               std::function<void()> changed);
    void Stop();
    // "inotify" or "polling".
    const char* how() const { return inotify_ ? "inotify" : "polling"; }

private:
    void Run();
    std::string Fingerprint() const;

    std::vector<std::string> folders_, files_;
    int quietMs_ = 150;
    std::function<void()> changed_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int inotify_ = -1;
    struct Watch {
        bool whole = false;           // every file of the folder
        std::set<std::string> names;  // else these files of it
    };
    std::map<int, Watch> watches_;
    int wake_[2] = {-1, -1};
};

}  // namespace studio
