// The timelapse writer: the encoder runs as a child whose stdin is a pipe from this process and
// whose stdout is the output's temporary file, so an interrupted run leaves no file under any
// name. The pictures are drawn on a thread of their own, a few at most waiting, and the pipe holds
// a picture or two, so the run, the drawing and the encoding go on side by side.
#include "timelapse.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "file_write.h"

extern char** environ;

namespace sim {

namespace {

const int kMaxWidth = 480, kMaxHeight = 270;
const size_t kMaxWaiting = 8;  // pictures waiting to be drawn
const char kEnd[] = "end";     // after the last picture: the stream is complete

}  // namespace

void TimelapseSize(int width, int height, int* outWidth, int* outHeight) {
    double scale = std::min({1.0, (double)kMaxWidth / width, (double)kMaxHeight / height});
    *outWidth = std::max(16, (int)std::lround(width * scale));
    *outHeight = std::max(16, (int)std::lround(height * scale));
}

long TimelapseFrame(long n, int perHour, int fps) {
    const long long framesPerHour = 60LL * fps;
    return (long)((n * framesPerHour + perHour - 1) / perHour);
}

Timelapse::~Timelapse() { Stop(); }

void Timelapse::Stop() {
    if (drawer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.clear();
            closing_ = true;
        }
        changed_.notify_all();
        drawer_.join();
    }
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
        int status;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    out_.Abandon();
}

bool Timelapse::Start(const std::string& program, const std::string& path, int width, int height, int perHour,
                      int quality, std::string* error) {
    program_ = program;
    width_ = width;
    height_ = height;
    if (access(program.c_str(), X_OK) != 0) {
        *error = "the timelapse program is not built: " + program;
        return false;
    }
    if (!out_.Open(path, error)) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "cannot start the timelapse program: " + std::string(strerror(errno));
        out_.Abandon();
        return false;
    }
    // A picture or two fit into the pipe, so neither side waits on the other for long.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    // The encoder failing shows as an error of the write, not as this process's death.
    signal(SIGPIPE, SIG_IGN);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_.fd(), 1);
    const std::string w = std::to_string(width), h = std::to_string(height), rate = std::to_string(perHour);
    const std::string q = quality > 0 ? std::to_string(quality) : "lossless";
    const char* argv[] = {program.c_str(), w.c_str(), h.c_str(), rate.c_str(), q.c_str(), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        *error = "cannot start the timelapse program " + program + ": " + strerror(rc);
        out_.Abandon();
        return false;
    }
    pid_ = pid;
    pipe_ = fds[1];
    drawer_ = std::thread(&Timelapse::Drawer, this);
    return true;
}

void Timelapse::Drawer() {
    for (;;) {
        std::function<Image()> draw;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty()) return;
            draw = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all();
        if (failed_) continue;
        Image picture = draw();
        std::vector<uint8_t> rgba = picture.ToRgba8();
        if (picture.width != width_ || picture.height != height_ || !common::WriteAll(pipe_, rgba.data(), rgba.size()))
            failed_ = true;
    }
}

bool Timelapse::Add(std::function<Image()> draw, std::string* error) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < kMaxWaiting || failed_; });
        if (!failed_) queue_.push_back(std::move(draw));
    }
    changed_.notify_all();
    if (failed_) {
        Stop();
        *error = "the timelapse program failed: " + program_;
        return false;
    }
    pictures_++;
    return true;
}

bool Timelapse::Finish(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    drawer_.join();
    bool ended = !failed_ && common::WriteAll(pipe_, kEnd, sizeof kEnd - 1);
    close(pipe_);
    pipe_ = -1;
    int status = 0;
    bool waited = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    if (!ended || !waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out_.Abandon();
        *error = "the timelapse program failed: " + program_;
        return false;
    }
    return out_.Commit(error);
}

}  // namespace sim
