// Watches the sky folder, the settings file and the other files the studio plays (the scenario,
// a dome given apart): inotify on their folders, or, where inotify is not to be had, a look at
// every file's size and time four times a second (also when CELESTROVA_STUDIO_POLL is set). A
// burst of changes (a paint program writes a file in several steps) is reported once it has been
// quiet for a moment, with the paths it changed; a burst that ends with a PNG written whole (closed
// after writing, or renamed into place) after a shorter moment, so that a saved texture is
// rebuilt at once (a PNG cut short does not read, and its next change is reported again).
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

    // The paths a burst changed: "FOLDER/NAME" of a file in a watched folder, the watched file's
    // own path, or a watched folder's own path when the folder itself went or the events were
    // lost (everything in it may have changed).
    using Paths = std::set<std::string>;

    // Watches every file in `folders` and the files `files` (in whatever folder); calls `changed`
    // on the watch's own thread `quietMs` after the last change of a burst, or `settledMs` after
    // it when that was a PNG written whole.
    void Start(const std::vector<std::string>& folders, const std::vector<std::string>& files, int quietMs,
               int settledMs, std::function<void(const Paths&)> changed);
    void Stop();
    // "inotify" or "polling".
    const char* how() const { return inotify_ ? "inotify" : "polling"; }

private:
    void Run();
    // Each file's size, time and inode (the poll's).
    std::map<std::string, std::string> Fingerprint() const;
    // Adds the paths of the inotify events waiting; true when the last was a PNG written whole.
    bool ReadEvents(Paths* paths);

    std::vector<std::string> folders_, files_;
    int quietMs_ = 150, settledMs_ = 10;
    std::function<void(const Paths&)> changed_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int inotify_ = -1;
    struct Watch {
        std::string folder;
        bool whole = false;           // every file of the folder
        std::set<std::string> names;  // else these files of it
    };
    std::map<int, Watch> watches_;
    int wake_[2] = {-1, -1};
};

}  // namespace studio
