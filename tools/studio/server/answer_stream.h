// What cpp-httplib answers a request through once the front has read it whole: it reads the
// request from memory and writes the answer to the connection, which must take each part within
// a deadline (a client that stops reading is let go, not waited for).
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace studio {

class AnswerStream : public httplib::Stream {
public:
    // `fd`: the connection, non-blocking. The client takes the whole answer within `writeMs`, or,
    // with `eachWrite` (a stream of events), each part within `writeMs` of its writing.
    AnswerStream(int fd, const std::string& request, int writeMs, bool eachWrite);

    bool is_readable() const override { return at_ < request_.size(); }
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    using Clock = std::chrono::steady_clock;
    bool WaitWritable(Clock::time_point until) const;

    int fd_;
    const std::string& request_;
    size_t at_ = 0;
    int writeMs_;
    bool eachWrite_;
    Clock::time_point until_;
};

}  // namespace studio
