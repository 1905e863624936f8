/*
 * Feeds a request held in memory to the HTTP library and sends the answer over a non-blocking
 * socket. write() keeps sending until the socket is full, then waits in WaitWritable() up to a
 * deadline: one set at construction for the whole answer, or, with eachWrite, a fresh one for each
 * call. The request string is kept by reference and must outlive the stream.
 */
#include "answer_stream.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>

namespace studio {

namespace {

void Address(const sockaddr_storage& addr, socklen_t size, std::string& ip, int& port) {
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), size, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = atoi(service);
    }
}

}  // namespace

AnswerStream::AnswerStream(int fd, const std::string& request, int writeMs, bool eachWrite)
    : fd_(fd),
      request_(request),
      writeMs_(writeMs),
      eachWrite_(eachWrite),
      until_(Clock::now() + std::chrono::milliseconds(writeMs)) {}

// The time left is worked out anew on each turn, so signals that interrupt poll() do not lengthen
// the wait. A socket in error or hung up counts as not writable, even if poll() also reports
// POLLOUT.
bool AnswerStream::WaitWritable(Clock::time_point until) const {
    for (;;) {
        long ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (ms < 0) return false;
        pollfd p = {fd_, POLLOUT, 0};
        int n = poll(&p, 1, (int)ms);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    }
}

bool AnswerStream::is_writable() const {
    return WaitWritable(eachWrite_ ? Clock::now() + std::chrono::milliseconds(writeMs_) : until_);
}

ssize_t AnswerStream::read(char* ptr, size_t size) {
    size_t n = std::min(size, request_.size() - at_);
    memcpy(ptr, request_.data() + at_, n);
    at_ += n;
    return (ssize_t)n;
}

// Takes all of it or fails: of 100000 bytes send() may accept 60000, and the loop then waits for
// room and sends the other 40000 from ptr + 60000.
ssize_t AnswerStream::write(const char* ptr, size_t size) {
    const Clock::time_point until = eachWrite_ ? Clock::now() + std::chrono::milliseconds(writeMs_) : until_;
    size_t done = 0;
    while (done < size) {
        // Without MSG_NOSIGNAL, a client that has closed would raise SIGPIPE, which by default
        // ends the process.
        ssize_t n = send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitWritable(until)) return -1;
        } else {
            return -1;
        }
    }
    return (ssize_t)size;
}

void AnswerStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr;
    socklen_t size = sizeof addr;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &size) == 0) Address(addr, size, ip, port);
}

void AnswerStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr;
    socklen_t size = sizeof addr;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) == 0) Address(addr, size, ip, port);
}

}  // namespace studio
