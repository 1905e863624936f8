// The studio's connections. One thread holds every connection (poll) and reads each request
// whole (framing.h) within a deadline; a few threads answer whole requests through the routes
// (cpp-httplib's own request handling, given the request as read); a stream of events gets a
// thread of its own, up to a number. So no client, however slowly it sends, holds a thread:
//   - a connection with no request coming is closed after `idleMs`;
//   - a request not whole within `requestMs` of its first byte gets a 408, and the connection
//     is closed;
//   - a head or a body over its limit is refused (431, 413) as soon as it passes it, the rest
//     not read, and the connection is closed;
//   - past `connections` open at once, a new one gets a 503 at once and is closed.
// Each refusal is written, the sending side shut, and what the client still sends read past
// for a moment (up to a bound), so that it sees the refusal instead of a reset.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace studio {

struct FrontLimits {
    size_t connections = 1024;
    int idleMs = 5000;
    int requestMs = 5000;
    int writeMs = 10000;  // a client takes an answer (each event of a stream) within this
    int answerThreads = 16;
    int streams = 32;  // streams of events at once
};

// cpp-httplib's server with its routes, answering a request the front read.
class RoutedServer : public httplib::Server {
public:
    bool Answer(httplib::Stream& stream, bool closeAfter, bool* closed);
    // The socket bind_to_port made; once ended, the streams of events end too.
    int ListeningSocket() const { return svr_sock_; }
    void EndListening() { svr_sock_ = INVALID_SOCKET; }
};

class Front {
public:
    // Serves `routes` on the socket it is bound to; a request whose path is one of
    // `streamingPaths` is a stream of events.
    Front(RoutedServer* routes, const FrontLimits& limits, std::vector<std::string> streamingPaths);
    ~Front();

    // Until Stop; false (and why) if the socket cannot be served.
    bool Serve(std::string* error);
    // From any thread.
    void Stop();
    // Once what the streams of events wait on has stopped: waits for them to end.
    void EndStreams();

    const FrontLimits& limits() const { return limits_; }

private:
    struct Connection;
    using Ms = long long;
    static Ms Now();

    void Accept(Ms now);
    void Read(Connection* c, Ms now);
    void Handle(Connection* c, Ms now);
    void Dispatch(Connection* c, Ms now);
    void Refuse(Connection* c, int status, const std::string& why, Ms now);
    void Close(Connection* c);
    void TakeBack(Ms now);
    void Expire(Ms now);
    void AnswerLoop();
    void StreamOne(Connection* c);
    void GiveBack(Connection* c, bool keep);

    RoutedServer* routes_;
    FrontLimits limits_;
    std::vector<std::string> streamingPaths_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    Ms acceptPausedUntil_ = 0;
    std::map<int, std::unique_ptr<Connection>> connections_;  // the poll thread's, by descriptor

    std::mutex mutex_;
    std::condition_variable work_, streamsEnded_;
    bool stopping_ = false;
    std::deque<Connection*> queue_;                    // whole requests, to answer
    std::vector<std::pair<Connection*, bool>> given_;  // answered: kept open or not
    int streams_ = 0;
    std::vector<std::thread> answerers_;
};

}  // namespace studio
