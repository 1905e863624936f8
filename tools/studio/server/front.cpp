/*
 * Serves many connections from one polling thread, which reads the requests and hands whole ones
 * to other threads that write the answers. Dispatch() queues a request for the pool in
 * AnswerLoop() or gives a stream a thread of its own; until the connection comes back through
 * given_, the polling thread neither reads nor closes it. That thread alone changes connections_
 * while serving; queue_, given_, streams_ and stopping_ are shared under mutex_, and a byte in the
 * wake pipe interrupts the poll. After Serve() returns, EndStreams() must finish before the Front
 * is destroyed, because stream threads still use it.
 */
#include "front.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "answer_stream.h"
#include "framing.h"

namespace studio {

namespace {

// After a refusal, what the client still sends is read past for this long, up to this much.
const int kLingerMs = 2000;
const size_t kLingerBytes = 4 << 20;
// The bytes all requests on their way may hold together; past it, those still coming wait.
const size_t kMaxHeld = 64 << 20;
// Descriptors beside the connections: the worker's pipes and shared memory, the watched files.
const size_t kOtherDescriptors = 256;

// Sends once without waiting, since it runs on the thread that polls the connections; what the
// socket does not take at once is lost.
void SendNow(int fd, const std::string& text) {
    (void)!send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

bool RoutedServer::Answer(httplib::Stream& stream, bool closeAfter, bool* closed) {
    bool connectionClosed = false;
    bool ok = process_request(stream, closeAfter, connectionClosed, [](httplib::Request&) {});
    *closed = connectionClosed;
    return ok;
}

// What deadline limits depends on the phase: the wait for a request's first byte, then for the
// whole request, or the reading past after a refusal. It is not looked at while another thread
// answers.
struct Front::Connection {
    int fd = -1;
    RequestReader reader;
    enum Phase { kReading, kAnswering, kStreaming, kLingering } phase = kReading;
    Ms deadline = 0;
    size_t discarded = 0;
};

Front::Ms Front::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Front::Front(RoutedServer* routes, const FrontLimits& limits, std::vector<std::string> streamingPaths)
    : routes_(routes), limits_(limits), streamingPaths_(std::move(streamingPaths)) {
    // Non-blocking at both ends: draining stops when the pipe is empty, and a writer holding the
    // mutex does not wait when it is full, for then poll() wakes anyway.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

Front::~Front() {
    for (auto& entry : connections_) close(entry.first);
    for (int fd : wake_) {
        if (fd >= 0) close(fd);
    }
}

void Front::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    work_.notify_all();
    (void)!write(wake_[1], "s", 1);
}

bool Front::Serve(std::string* error) {
    listener_ = routes_->ListeningSocket();
    if (listener_ < 0 || wake_[0] < 0) {
        *error = "no socket to serve";
        return false;
    }
    // Every connection is a descriptor: the limit on them is raised as far as the system lets,
    // and the number of connections kept under it.
    rlimit files;
    // For 1000 connections 1256 descriptors are wanted. If the system stops at 1024, 768
    // connections are kept; if at 400, half of that, 200.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < limits_.connections + kOtherDescriptors) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, limits_.connections + kOtherDescriptors);
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < limits_.connections + kOtherDescriptors)
            limits_.connections =
                files.rlim_cur > 2 * kOtherDescriptors ? files.rlim_cur - kOtherDescriptors : files.rlim_cur / 2;
    }
    fcntl(listener_, F_SETFD, FD_CLOEXEC);
    // Accept() loops until no connection is waiting; on a blocking listener its last call would
    // hold up all the others.
    fcntl(listener_, F_SETFL, fcntl(listener_, F_GETFL) | O_NONBLOCK);
    // cpp-httplib listens with a backlog of 5: many clients connecting at once would wait for
    // their connections to be retried.
    listen(listener_, 1024);
    for (int i = 0; i < limits_.answerThreads; i++) answerers_.emplace_back(&Front::AnswerLoop, this);

    std::vector<pollfd> fds;
    std::vector<Connection*> polled;
    bool ok = true;
    for (;;) {
        Ms now = Now();
        fds.clear();
        polled.clear();
        const bool accepting = now >= acceptPausedUntil_;
        fds.push_back({wake_[0], POLLIN, 0});
        // poll() ignores a descriptor of -1; the entry stays, so that polled[i] is found at fds[i
        // + 2].
        fds.push_back({accepting ? listener_ : -1, POLLIN, 0});
        Ms next = accepting ? now + 1000 : acceptPausedUntil_;
        size_t held = 0;
        for (auto& entry : connections_) held += entry.second->reader.held();
        for (auto& entry : connections_) {
            Connection* c = entry.second.get();
            if (c->phase == Connection::kAnswering || c->phase == Connection::kStreaming) continue;
            next = std::min(next, c->deadline);
            // Its deadline was counted above, so a request held back here still ends in a refusal
            // rather than waiting for ever.
            if (held > kMaxHeld && c->phase == Connection::kReading && c->reader.started()) continue;
            fds.push_back({c->fd, POLLIN, 0});
            polled.push_back(c);
        }
        int n = poll(fds.data(), fds.size(), (int)std::max<Ms>(0, next - now));
        if (n < 0 && errno != EINTR) {
            *error = std::string("poll: ") + strerror(errno);
            ok = false;
            break;
        }
        now = Now();
        if (fds[0].revents) {
            char drain[64];
            while (read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
        }
        TakeBack(now);
        if (fds[1].revents) Accept(now);
        // The pointers in polled still hold: TakeBack() closes only connections that were with
        // another thread, and Read() closes none but its own. Expire() may close the others, so it
        // comes last.
        for (size_t i = 0; i < polled.size(); i++) {
            if (fds[i + 2].revents) Read(polled[i], now);
        }
        Expire(now);
    }

    // The streams of events end once they see the server stop; the answers under way are
    // finished, the requests not begun dropped.
    routes_->EndListening();
    close(listener_);
    {
        // Set here too, because a failed poll() gets here without Stop().
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        work_.notify_all();
    }
    // Joined without holding the mutex, which GiveBack() needs to finish an answer under way.
    for (std::thread& t : answerers_) t.join();
    answerers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    given_.clear();
    for (auto it = connections_.begin(); it != connections_.end();) {
        // A detached thread may still be writing to it; the destructor closes it after the streams
        // have ended.
        if (it->second->phase == Connection::kStreaming) {
            ++it;
        } else {
            close(it->first);
            it = connections_.erase(it);
        }
    }
    return ok;
}

void Front::EndStreams() {
    std::unique_lock<std::mutex> lock(mutex_);
    streamsEnded_.wait(lock, [&] { return streams_ == 0; });
}

void Front::Accept(Ms now) {
    for (;;) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory for the moment: the waiting connections wait a while.
            if (errno != EAGAIN && errno != EWOULDBLOCK) acceptPausedUntil_ = now + 100;
            return;
        }
        if (connections_.size() >= limits_.connections) {
            SendNow(fd, RefusalText(503, "the studio has too many connections"));
            close(fd);
            continue;
        }
        int one = 1;
        // An answer goes out as it is written: with Nagle's wait on the body and the client's
        // delayed acknowledgement of the head, each picture would wait 40 ms.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->deadline = now + limits_.idleMs;
        connections_[fd] = std::move(c);
    }
}

// One recv() each turn, so a client that sends much does not hold off the others; poll() reports
// what is left again.
void Front::Read(Connection* c, Ms now) {
    char buffer[64 << 10];
    ssize_t n = recv(c->fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) return Close(c);
    if (c->phase == Connection::kLingering) {
        c->discarded += (size_t)n;
        if (c->discarded > kLingerBytes) Close(c);
        return;
    }
    const bool started = c->reader.started();
    c->reader.Add(buffer, (size_t)n);
    // Set at the first byte and not moved by later ones: with requestMs 10000, a request begun at
    // 5000 must be whole by 15000, however slowly its bytes come.
    if (!started && c->reader.started()) c->deadline = now + limits_.requestMs;
    Handle(c, now);
}

void Front::Handle(Connection* c, Ms now) {
    switch (c->reader.state()) {
    case RequestReader::kMore:
        if (c->reader.WantsContinue()) SendNow(c->fd, "HTTP/1.1 100 Continue\r\n\r\n");
        return;
    case RequestReader::kRefused: return Refuse(c, c->reader.status(), c->reader.why(), now);
    case RequestReader::kWhole: return Dispatch(c, now);
    }
}

void Front::Dispatch(Connection* c, Ms now) {
    const std::string& target = c->reader.target();
    const std::string path = target.substr(0, target.find('?'));
    const bool stream = std::find(streamingPaths_.begin(), streamingPaths_.end(), path) != streamingPaths_.end();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stream) {
            c->phase = Connection::kAnswering;
            queue_.push_back(c);
            work_.notify_one();
            return;
        }
        if (streams_ < limits_.streams) {
            // Counted before the thread starts, so that EndStreams() cannot miss it.
            streams_++;
            c->phase = Connection::kStreaming;
            std::thread(&Front::StreamOne, this, c).detach();
            return;
        }
    }
    Refuse(c, 503, "too many streams of events", now);
}

void Front::Refuse(Connection* c, int status, const std::string& why, Ms now) {
    SendNow(c->fd, RefusalText(status, why));
    // Only the sending side is ended: closing the socket with bytes still unread would reset the
    // connection, and the client could lose the refusal.
    shutdown(c->fd, SHUT_WR);
    c->phase = Connection::kLingering;
    c->deadline = now + kLingerMs;
    c->discarded = 0;
}

void Front::Close(Connection* c) {
    // Copied first, because erase() destroys *c; a caller must not use c afterwards.
    const int fd = c->fd;
    close(fd);
    connections_.erase(fd);
}

void Front::TakeBack(Ms now) {
    std::vector<std::pair<Connection*, bool>> given;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock and handled without it, since Handle() may reach Dispatch(),
        // which locks the same mutex.
        given.swap(given_);
    }
    for (auto& g : given) {
        Connection* c = g.first;
        if (!g.second) {
            Close(c);
            continue;
        }
        c->phase = Connection::kReading;
        c->reader.Next();
        c->deadline = now + (c->reader.started() ? limits_.requestMs : limits_.idleMs);
        // The reader may already hold the next request, sent before this answer was done. No new
        // event would announce those bytes, so they are handled now.
        Handle(c, now);
    }
}

void Front::Expire(Ms now) {
    char why[64];
    snprintf(why, sizeof why, "the request did not come whole within %g s", limits_.requestMs / 1000.0);
    for (auto it = connections_.begin(); it != connections_.end();) {
        // The iterator moves on first, because Close() erases the entry.
        Connection* c = (it++)->second.get();
        if (c->phase == Connection::kAnswering || c->phase == Connection::kStreaming || c->deadline > now) continue;
        if (c->phase == Connection::kLingering || !c->reader.started()) {
            Close(c);
        } else {
            Refuse(c, 408, why, now);
        }
    }
}

void Front::AnswerLoop() {
    for (;;) {
        Connection* c;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            c = queue_.front();
            queue_.pop_front();
        }
        AnswerStream stream(c->fd, c->reader.request(), limits_.writeMs, false);
        bool closed = false;
        const bool ok = routes_->Answer(stream, false, &closed);
        GiveBack(c, ok && !closed);
    }
}

void Front::StreamOne(Connection* c) {
    AnswerStream stream(c->fd, c->reader.request(), limits_.writeMs, true);
    bool closed = false;
    routes_->Answer(stream, true, &closed);
    // One lock covers all that follows: EndStreams() can go on only once it is released, and by
    // then this thread is done with the pipe and the condition variable.
    std::lock_guard<std::mutex> lock(mutex_);
    given_.emplace_back(c, false);
    (void)!write(wake_[1], "a", 1);
    streams_--;
    streamsEnded_.notify_all();
}

void Front::GiveBack(Connection* c, bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    // From here c belongs to the polling thread, which may close it as soon as the lock is
    // released, so it is not touched again.
    given_.emplace_back(c, keep);
    (void)!write(wake_[1], "a", 1);
}

}  // namespace studio
