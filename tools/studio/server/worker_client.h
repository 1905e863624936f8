// The server's side of the worker: starts celestrova-studio-worker in a process group of its own
// with pipes for its stdin, stdout and stderr, asks it one request at a time, and notices when it
// crashes (a signal, an exit) or hangs (no answer in time), on a request or between them: what
// happened is kept, with the last lines it wrote on stderr and the request it was on, and a new
// worker is started.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "operations.h"

namespace studio {

struct WorkerSetup {
    std::vector<std::string> command;  // the worker program, after what runs it (an emulator), if anything
    std::vector<std::string> args;     // --files ..., as the worker takes them
    int timeoutMs = 10000;             // an answer later than this is a hang
    // Where each worker's scratch goes: a folder of its own in here is its TMPDIR, removed when
    // it ends (a worker ended by a signal cannot remove its own). Empty: the server's TMPDIR.
    std::string scratchRoot;
};

struct WorkerAnswer {
    nlohmann::json header;
    std::string payload;
    // A raw picture ("format": "rgba") the worker wrote into the memory it shares with the server
    // instead of sending it: readable while the answer holds the lock (the next picture waits).
    const uint8_t* picture = nullptr;
    size_t pictureSize = 0;
    std::unique_lock<std::mutex> pictureLock;
};

// What ended a worker.
struct WorkerFailure {
    std::string what;                // "killed by SIGSEGV", "no answer within 10 s", ...
    std::string request;             // the request it was on, or "" when idle
    std::vector<std::string> lines;  // its last lines on stderr
    double when = 0;                 // seconds since 1970
};

class WorkerClient {
public:
    enum Outcome { kOk, kBusy, kDown, kBroken };

    WorkerClient() = default;
    ~WorkerClient();
    WorkerClient(const WorkerClient&) = delete;
    WorkerClient& operator=(const WorkerClient&) = delete;

    // Starts a worker, ending the one before; false when it did not come up (the failure kept).
    bool Start(const WorkerSetup& setup);
    void Stop();
    // One request. kBusy: too many wait already; kDown: there is no worker (it failed to start);
    // kBroken: it crashed or hung on this request (a new one is started, *why says what happened).
    Outcome Ask(const nlohmann::json& request, WorkerAnswer* out, std::string* why);

    // Called after a worker was found crashed or hung and a new one started (on the thread of the
    // request that found it).
    void OnFailure(std::function<void()> listener) { onFailure_ = std::move(listener); }
    // A request every new worker is given first, after its hello (the page's changes).
    void SetFirstRequest(const nlohmann::json& request);

    // The running worker's hello; an empty one (no frames) while there is none.
    protocol::Hello hello() const;
    // The run's length in the hello, without a copy of the rest (asked on every request).
    long frames() const;
    // "running" with its pid, or "down"; every failure seen, the last first.
    nlohmann::json Status() const;
    pid_t pid() const;
    // Counts up with every start and every failure.
    long changes() const;

private:
    bool StartLocked();
    void StopLocked();
    void Failed(const std::string& what, const std::string& request);
    bool LastWords(protocol::Crash* crash);
    void Explain(const protocol::Crash& crash);
    void ReadStderr(int fd);
    void Watch();
    void SharePictures();
    void RemoveScratch();

    WorkerSetup setup_;
    mutable std::mutex mutex_;  // the worker and its pipes: one request at a time
    mutable std::mutex stateMutex_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string scratch_;  // the worker's TMPDIR, empty where it has none of its own
    int started_ = 0;      // workers started, naming their scratch folders
    // The memory raw pictures come in, the same for every worker; -1 and null where there is none.
    int pictureFd_ = -1;
    uint8_t* pictureMap_ = nullptr;
    std::mutex pictureMutex_;  // held from a raw picture's request until its answer is done with
    protocol::Hello hello_;
    std::deque<WorkerFailure> failures_;
    std::deque<std::string> lines_;  // the worker's last lines on stderr
    std::thread stderrThread_;
    std::thread watcher_;  // notices a worker that ends while no request is on
    bool stopping_ = false;
    int endedStatus_ = -1;  // a worker the watch found ended, its status
    int waiting_ = 0;
    long changes_ = 0;
    bool up_ = false;
    std::function<void()> onFailure_;
    nlohmann::json first_;  // under stateMutex_
};

}  // namespace studio
