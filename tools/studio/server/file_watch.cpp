// inotify watches the folders (a file saved by renaming a new one over it is a change of the
// folder, not of the old file); a watched file outside those folders has its folder watched too.
// The poll fallback compares each file's size, time and inode.
#include "file_watch.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

void Stamp(const std::string& path, std::string* out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *out += path + " -\n";
        return;
    }
    *out += path + " " + std::to_string((long long)st.st_size) + " " + std::to_string((long long)st.st_mtim.tv_sec) +
            "." + std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string((long long)st.st_ino) + "\n";
}

}  // namespace

FileWatch::~FileWatch() { Stop(); }

void FileWatch::Start(const std::vector<std::string>& folders, const std::vector<std::string>& files, int quietMs,
                      std::function<void()> changed) {
    Stop();
    folders_ = folders;
    files_ = files;
    quietMs_ = quietMs;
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
            if (wd >= 0) watches_[wd].whole = true;
        }
        for (const std::string& f : files_) {
            int wd = inotify_add_watch(inotify_, common::FolderOf(f).c_str(), mask);
            if (wd >= 0) watches_[wd].names.insert(f.substr(f.rfind('/') + 1));
        }
    }
    thread_ = std::thread(&FileWatch::Run, this);
}

void FileWatch::Stop() {
    stopping_ = true;
    if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
    }
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&inotify_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

std::string FileWatch::Fingerprint() const {
    std::string out;
    for (const std::string& dir : folders_) {
        DIR* d = opendir(dir.c_str());
        if (!d) {
            out += dir + " -\n";
            continue;
        }
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) Stamp(dir + "/" + n, &out);
    }
    for (const std::string& f : files_) Stamp(f, &out);
    return out;
}

void FileWatch::Run() {
    std::string last = inotify_ < 0 ? Fingerprint() : std::string();
    double due = -1;  // when the burst is over and is reported
    while (!stopping_) {
        int timeout = inotify_ >= 0 ? -1 : kPollMs;
        if (due >= 0) timeout = std::max(0, (int)(due - Now()) + 1);
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {inotify_, POLLIN, 0}};
        int n = poll(fds, inotify_ >= 0 ? 2 : 1, timeout);
        if (stopping_) return;
        if (n < 0 && errno != EINTR) return;
        bool change = false;
        if (inotify_ >= 0 && n > 0 && (fds[1].revents & POLLIN)) {
            alignas(inotify_event) char buf[16384];
            ssize_t len;
            while ((len = read(inotify_, buf, sizeof buf)) > 0) {
                for (char* p = buf; p < buf + len;) {
                    auto* e = reinterpret_cast<inotify_event*>(p);
                    p += sizeof(inotify_event) + e->len;
                    // An event in a watched folder, or on a watched file in another folder.
                    auto w = watches_.find(e->wd);
                    if (w == watches_.end()) continue;
                    if (w->second.whole || !e->len || w->second.names.count(e->name)) change = true;
                }
            }
        } else if (inotify_ < 0 && n == 0) {
            std::string now = Fingerprint();
            if (now != last) {
                last = now;
                change = true;
            }
        }
        if (change) due = Now() + quietMs_;
        if (due >= 0 && Now() >= due) {
            due = -1;
            changed_();
        }
    }
}

}  // namespace studio
