// inotify watches the folders (a file saved by renaming a new one over it is a change of the
// folder, not of the old file); a watched file outside those folders has its folder watched too.
// The poll fallback compares each file's size, time and inode.
#include "file_watch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "paths.h"

namespace studio {

namespace {

const int kPollMs = 250;

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

// A file that cannot be looked up has the stamp "-", so its coming and its going both change the
// stamp. 1200 bytes written at second 1700000000 and 5 ns, inode 42, give "1200 1700000000.5 42".
std::string Stamp(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "-";
    return std::to_string((long long)st.st_size) + " " + std::to_string((long long)st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string((long long)st.st_ino);
}

bool IsPng(const char* name) {
    const size_t n = strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".png") == 0;
}

}  // namespace

FileWatch::~FileWatch() { Stop(); }

void FileWatch::Start(const std::vector<std::string>& folders, const std::vector<std::string>& files, int quietMs,
                      int settledMs, std::function<void(const Paths&)> changed) {
    // The thread reads the members below without a lock, so the old thread must have ended before
    // they are set, and the new one is started last.
    Stop();
    folders_ = folders;
    files_ = files;
    quietMs_ = quietMs;
    settledMs_ = settledMs;
    changed_ = std::move(changed);
    stopping_ = false;
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    inotify_ = getenv("CELESTROVA_STUDIO_POLL") ? -1 : inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    watches_.clear();
    if (inotify_ >= 0) {
        const uint32_t mask = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
        for (const std::string& dir : folders_) {
            int wd = inotify_add_watch(inotify_, dir.c_str(), mask);
            if (wd < 0) continue;
            watches_[wd].whole = true;
            watches_[wd].folder = dir;
        }
        for (const std::string& f : files_) {
            const std::string dir = common::FolderOf(f);
            int wd = inotify_add_watch(inotify_, dir.c_str(), mask);
            if (wd < 0) continue;
            // For a bare name rfind() gives npos, and npos + 1 is 0, so the whole string is the
            // name. A folder already watched gives the same descriptor again, so whole and names
            // gather in one entry.
            watches_[wd].names.insert(f.substr(f.rfind('/') + 1));
            if (watches_[wd].folder.empty()) watches_[wd].folder = dir;
        }
    }
    thread_ = std::thread(&FileWatch::Run, this);
}

void FileWatch::Stop() {
    stopping_ = true;
    // With inotify the thread may sit in poll() without a time limit; the byte wakes it to see
    // stopping_, which is set first.
    if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
    }
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&inotify_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

std::map<std::string, std::string> FileWatch::Fingerprint() const {
    std::map<std::string, std::string> out;
    for (const std::string& dir : folders_) {
        DIR* d = opendir(dir.c_str());
        if (!d) {
            // A folder that cannot be opened gets an entry of its own, so its loss shows as a
            // change even if it was empty.
            out[dir] = "-";
            continue;
        }
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                out[dir + "/" + e->d_name] = Stamp(dir + "/" + e->d_name);
        }
        closedir(d);
    }
    for (const std::string& f : files_) out[f] = Stamp(f);
    return out;
}

bool FileWatch::ReadEvents(Paths* paths) {
    bool settled = false;
    // The events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buf[16384];
    ssize_t len;
    while ((len = read(inotify_, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + len;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            // This event belongs to no watch (its wd is -1), so it is handled before the lookup.
            if (e->mask & IN_Q_OVERFLOW) {
                // Events lost: anything may have changed.
                for (const auto& [wd, w] : watches_) {
                    if (w.whole) paths->insert(w.folder);
                    for (const std::string& name : w.names) paths->insert(w.folder + "/" + name);
                }
                settled = false;
                continue;
            }
            // An event in a watched folder, or on a watched file in another folder.
            auto w = watches_.find(e->wd);
            if (w == watches_.end()) continue;
            if (!e->len) {
                paths->insert(w->second.folder);
                settled = false;
            } else if (w->second.whole || w->second.names.count(e->name)) {
                paths->insert(w->second.folder + "/" + e->name);
                // The last event that counts decides: a.png closed after writing gives true, and
                // b.txt modified after it gives false.
                settled = (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && IsPng(e->name);
            }
        }
    }
    return settled;
}

void FileWatch::Run() {
    std::map<std::string, std::string> last;
    if (inotify_ < 0) last = Fingerprint();
    double due = -1;  // when the burst is over and is reported
    Paths paths;      // what it changed
    while (!stopping_) {
        int timeout = inotify_ >= 0 ? -1 : kPollMs;
        // Rounded up by 1 ms, since a wait cut to whole milliseconds could end just before due and
        // make the loop spin.
        if (due >= 0) timeout = std::max(0, (int)(due - Now()) + 1);
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {inotify_, POLLIN, 0}};
        int n = poll(fds, inotify_ >= 0 ? 2 : 1, timeout);
        if (stopping_) return;
        if (n < 0 && errno != EINTR) return;
        bool settled = false, change = false;
        if (inotify_ >= 0 && n > 0 && (fds[1].revents & POLLIN)) {
            settled = ReadEvents(&paths);
            change = true;
        } else if (inotify_ < 0 && n == 0) {
            std::map<std::string, std::string> now = Fingerprint();
            for (const auto& [path, stamp] : now) {
                auto was = last.find(path);
                if (was != last.end() && was->second == stamp) continue;
                paths.insert(path);
                change = true;
            }
            for (const auto& [path, stamp] : last) {
                if (now.count(path)) continue;
                paths.insert(path);
                change = true;
            }
            last = std::move(now);
        }
        // Each further change moves the deadline: with quietMs_ 150, changes seen at 0, 100 and
        // 200 ms are reported at about 350 ms.
        if (change && !paths.empty()) due = Now() + (settled ? settledMs_ : quietMs_);
        if (due >= 0 && Now() >= due) {
            due = -1;
            Paths burst;
            // Emptied before the call, so that the next burst starts from nothing. The callback
            // runs on this thread and must not call Stop() or Start(), which would join the thread
            // from itself.
            burst.swap(paths);
            changed_(burst);
        }
    }
}

}  // namespace studio
