// The worker's stderr is read on a thread of its own and echoed to the server's, its last lines
// kept; requests and answers are framed messages on its stdin and stdout.
#include "worker_client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "message.h"
#include "operations.h"
#include "paths.h"
#include "subprocess.h"

namespace studio {

namespace {

const int kMaxWaiting = 8;  // requests waiting for the worker before more are turned away
const size_t kKeptLines = 12;
const size_t kKeptFailures = 8;
const int kHelloTimeoutMs = 60000;  // loading the module, under an emulator too
const int kLastWordsMs = 1000;      // a worker gone: its last message, or its pipe's end
// The largest raw picture the worker is asked for; the pages are only taken as pictures are written.
const size_t kPictureBytes = protocol::kLargestPicture;

double Now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Waits for `fd` to be readable within `ms`; false on a timeout.
bool Readable(int fd, int ms) {
    pollfd p = {fd, POLLIN, 0};
    for (;;) {
        int n = poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

// The request a failure happened on, as the page shows it: "picture frame=200 width=64 height=36 format=\"png\"".
std::string Summary(const nlohmann::json& request) {
    std::string op = protocol::OpOf(request);
    std::string text = op.empty() ? "?" : op;
    for (const char* k :
         {protocol::kFrame.name, protocol::kAt.name, protocol::kWidth.name, protocol::kHeight.name, "format"}) {
        if (request.contains(k)) text += std::string(" ") + k + "=" + request[k].dump();
    }
    return text;
}

}  // namespace

WorkerClient::~WorkerClient() {
    Stop();
    if (pictureMap_) munmap(pictureMap_, kPictureBytes);
    if (pictureFd_ >= 0) close(pictureFd_);
}

// A 2 MB picture through the pipe costs about as much as its JPEG encoding; the worker writes it
// into this memory instead (descriptor 3). Without it, the pictures go through the pipe.
void WorkerClient::SharePictures() {
    if (pictureFd_ >= 0) return;
    int fd = memfd_create("celestrova-studio-picture", MFD_CLOEXEC);
    if (fd < 0) return;
    if (fd <= 3) {  // clear of the descriptors it is put in place of
        int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
        close(fd);
        if (high < 0) return;
        fd = high;
    }
    void* map = MAP_FAILED;
    if (ftruncate(fd, kPictureBytes) == 0) map = mmap(nullptr, kPictureBytes, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return;
    }
    pictureFd_ = fd;
    pictureMap_ = static_cast<uint8_t*>(map);
}

bool WorkerClient::Start(const WorkerSetup& setup) {
    std::lock_guard<std::mutex> lock(mutex_);
    setup_ = setup;
    StopLocked();
    if (!watcher_.joinable()) {
        stopping_ = false;
        watcher_ = std::thread(&WorkerClient::Watch, this);
    }
    return StartLocked();
}

void WorkerClient::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        StopLocked();
    }
    if (watcher_.joinable()) watcher_.join();
}

void WorkerClient::Watch() {
    for (;;) {
        usleep(250000);
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) continue;  // a request is on: it notices for itself
        if (stopping_) return;
        int status;
        if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) continue;
        // Ended between requests; it may have said why first.
        kill(-pid_, SIGKILL);
        endedStatus_ = status;
        protocol::Crash crash;
        const bool said = LastWords(&crash);
        Failed("", "");
        if (said) Explain(crash);
        StartLocked();
        if (onFailure_) onFailure_();
    }
}

bool WorkerClient::StartLocked() {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        Failed("cannot start: " + std::string(strerror(errno)), "");
        return false;
    }
    // A group of its own, so that a hung worker goes with every process it started.
    std::vector<std::string> all = setup_.command;
    all.insert(all.end(), setup_.args.begin(), setup_.args.end());
    SharePictures();
    if (pictureFd_ >= 0) all.insert(all.end(), {"--picture-fd", "3"});
    if (!setup_.scratchRoot.empty()) {
        scratch_ = setup_.scratchRoot + "/worker." + std::to_string(++started_);
        if (mkdir(scratch_.c_str(), 0700) != 0) scratch_.clear();
    }
    std::string why;
    pid_t pid = StartGroup(all, in[0], out[1], err[1], &why, pictureFd_, scratch_);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        Failed(why, "");
        return false;
    }
    {
        std::lock_guard<std::mutex> state(stateMutex_);
        pid_ = pid;
        lines_.clear();
    }
    in_ = in[1];
    out_ = out[0];
    stderrThread_ = std::thread(&WorkerClient::ReadStderr, this, err[0]);
    Message m;
    if (!Readable(out_, kHelloTimeoutMs)) {
        Failed("gave no hello within " + std::to_string(kHelloTimeoutMs / 1000) + " s", "its start");
        return false;
    }
    if (!ReadMessage(out_, &m)) {
        Failed("", "its start");
        return false;
    }
    protocol::Hello hello;
    if (!protocol::Decode(protocol::ParseHeader(m.header), &hello, &why)) {
        Failed("gave a hello that does not read (" + why + ")", "its start");
        return false;
    }
    nlohmann::json first;
    {
        std::lock_guard<std::mutex> state(stateMutex_);
        hello_ = hello;
        up_ = true;
        changes_++;
        first = first_;
    }
    if (!first.is_null() &&
        (!WriteMessage(in_, first.dump()) || !Readable(out_, setup_.timeoutMs) || !ReadMessage(out_, &m))) {
        Failed("", Summary(first));
        return false;
    }
    return true;
}

void WorkerClient::SetFirstRequest(const nlohmann::json& request) {
    std::lock_guard<std::mutex> state(stateMutex_);
    first_ = request;
}

void WorkerClient::RemoveScratch() {
    common::RemoveTree(scratch_);
    scratch_.clear();
}

void WorkerClient::StopLocked() {
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    RemoveScratch();
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
    if (stderrThread_.joinable()) stderrThread_.join();
    std::lock_guard<std::mutex> state(stateMutex_);
    pid_ = -1;
    up_ = false;
}

// Called with mutex_ held, the worker's pipes broken or its answer late: ends it and keeps what
// happened ("was killed by SIGSEGV", "gave no answer within 10 s"). `what` empty: the worker
// ended by itself, its status says how.
void WorkerClient::Failed(const std::string& what, const std::string& request) {
    std::string how = what;
    if (endedStatus_ >= 0) {
        // Reaped already by the watch.
        how = EndedHow(endedStatus_);
        endedStatus_ = -1;
    } else if (pid_ > 0) {
        int status = 0;
        if (how.empty()) {
            // It has closed its end; give it a moment to be gone, then make sure.
            for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; i++) usleep(5000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            how = EndedHow(status);
        } else {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        kill(-pid_, SIGKILL);  // whatever of its group is left
    }
    RemoveScratch();
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
    if (stderrThread_.joinable()) stderrThread_.join();
    std::lock_guard<std::mutex> state(stateMutex_);
    WorkerFailure f;
    f.what = how;
    f.request = request;
    f.lines.assign(lines_.begin(), lines_.end());
    f.when = Now();
    failures_.push_front(f);
    if (failures_.size() > kKeptFailures) failures_.pop_back();
    pid_ = -1;
    up_ = false;
    changes_++;
    fprintf(stderr, "celestrova-studio: the worker %s%s\n", how.c_str(),
            request.empty() ? "" : (" (on " + request + ")").c_str());
}

// Called with mutex_ held, the worker gone: the crash report it wrote last, if that is what waits
// in its pipe (the pipe's end follows it, so this does not wait for long).
bool WorkerClient::LastWords(protocol::Crash* crash) {
    Message m;
    return out_ >= 0 && Readable(out_, kLastWordsMs) && ReadMessage(out_, &m) &&
           protocol::IsCrash(protocol::ParseHeader(m.header), crash);
}

void WorkerClient::Explain(const protocol::Crash& crash) {
    std::lock_guard<std::mutex> state(stateMutex_);
    failures_.front().what = protocol::Describe(crash);
}

void WorkerClient::ReadStderr(int fd) {
    std::string partial;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        fwrite(buf, 1, (size_t)n, stderr);
        partial.append(buf, (size_t)n);
        size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos) {
            std::lock_guard<std::mutex> state(stateMutex_);
            lines_.push_back(partial.substr(0, nl));
            if (lines_.size() > kKeptLines) lines_.pop_front();
            partial.erase(0, nl + 1);
        }
    }
    close(fd);
}

WorkerClient::Outcome WorkerClient::Ask(const nlohmann::json& request, WorkerAnswer* out, std::string* why) {
    {
        std::lock_guard<std::mutex> state(stateMutex_);
        if (waiting_ >= kMaxWaiting) {
            *why = "the worker is busy";
            return kBusy;
        }
        waiting_++;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    {
        std::lock_guard<std::mutex> state(stateMutex_);
        waiting_--;
    }
    if (in_ < 0) {
        *why = "the module is not running (see the page for why)";
        return kDown;
    }
    const std::string summary = Summary(request);
    std::unique_lock<std::mutex> picture;
    if (pictureMap_ && protocol::OpOf(request) == protocol::PictureRequest::kOp &&
        request.value("format", "") == "rgba")
        picture = std::unique_lock<std::mutex>(pictureMutex_);
    Message m;
    protocol::Crash crash;
    if (!WriteMessage(in_, request.dump())) {
        // It has gone; a crash report it wrote before it went is still in the pipe.
        const bool said = LastWords(&crash);
        Failed("", summary);
        if (said) Explain(crash);
    } else if (!Readable(out_, setup_.timeoutMs)) {
        char text[64];
        snprintf(text, sizeof text, "gave no answer within %g s", setup_.timeoutMs / 1000.0);
        Failed(text, summary);
    } else if (!ReadMessage(out_, &m)) {
        Failed("", summary);
    } else {
        nlohmann::json h = protocol::ParseHeader(m.header);
        if (protocol::IsCrash(h, &crash)) {
            // A game process of the worker ended; the worker said how and ends too.
            Failed("", summary);
            Explain(crash);
        } else {
            out->header = h;
            out->payload = std::move(m.payload);
            const size_t shared = h.is_object() && h.contains("shared") && h["shared"].is_number_unsigned()
                                      ? h["shared"].get<size_t>()
                                      : 0;
            if (picture.owns_lock() && shared > 0 && shared <= kPictureBytes) {
                out->picture = pictureMap_;
                out->pictureSize = shared;
                out->pictureLock = std::move(picture);
            }
            return kOk;
        }
    }
    std::string what;
    {
        std::lock_guard<std::mutex> state(stateMutex_);
        what = failures_.front().what;
    }
    *why = "the worker " + what + " on " + summary + "; a new one is starting";
    StartLocked();
    if (onFailure_) onFailure_();
    return kBroken;
}

protocol::Hello WorkerClient::hello() const {
    std::lock_guard<std::mutex> state(stateMutex_);
    return hello_;
}

long WorkerClient::frames() const {
    std::lock_guard<std::mutex> state(stateMutex_);
    return hello_.frames;
}

pid_t WorkerClient::pid() const {
    std::lock_guard<std::mutex> state(stateMutex_);
    return pid_;
}

long WorkerClient::changes() const {
    std::lock_guard<std::mutex> state(stateMutex_);
    return changes_;
}

nlohmann::json WorkerClient::Status() const {
    std::lock_guard<std::mutex> state(stateMutex_);
    nlohmann::json failures = nlohmann::json::array();
    for (const WorkerFailure& f : failures_) {
        failures.push_back({{"what", f.what}, {"request", f.request}, {"stderr", f.lines}, {"when", f.when}});
    }
    return {{"state", up_ ? "running" : "down"},
            {"pid", up_ ? nlohmann::json(pid_) : nlohmann::json()},
            {"failures", failures}};
}

}  // namespace studio
