// A request as its bytes come in on a connection: the head (the request line and the header
// lines) and the body as Content-Length or chunked frames it, each bounded as it arrives: a head
// over kMaxHead, or a body over kMaxBody (a chunked one as soon as its chunks pass it) is refused
// before the rest is read. What is handed on is the request in one plain form: its head with one
// Content-Length for the body it carried (no Transfer-Encoding, no Expect) and the body decoded,
// so that what answers it reads this request and nothing that came after it, however the client
// split its bytes. No I/O here, so that it can be fuzzed.
#pragma once

#include <stddef.h>

#include <string>

namespace studio {

const size_t kMaxHead = 16 << 10;
const size_t kMaxBody = 1 << 20;

class RequestReader {
public:
    enum State { kMore, kWhole, kRefused };

    RequestReader() = default;

    // The bytes received: the state they leave the request in.
    State Add(const char* data, size_t size);
    State state() const { return state_; }
    // Whether a byte of a request has come (blank lines before a request do not count).
    bool started() const { return headDone_ || !in_.empty(); }
    // True once, when the head is whole and the client waits for a "100 Continue" before it sends
    // the body it announced.
    bool WantsContinue();
    // Bytes held: what came and is not answered yet.
    size_t held() const { return in_.size() + body_.size() + request_.size(); }

    // Once whole: the request in its plain form, and its target as the request line gives it.
    const std::string& request() const { return request_; }
    const std::string& target() const { return target_; }
    // Once refused: the status and the one line that says why.
    int status() const { return status_; }
    const std::string& why() const { return why_; }

    // The next request on the connection, from the bytes that came after this one.
    State Next();

private:
    explicit RequestReader(std::string pending);
    State Parse();
    State ParseHead(size_t end);
    State ReadChunks();
    State Whole(size_t consumed);
    State Refuse(int status, const std::string& why);

    std::string in_;      // received, not yet taken into the request
    size_t scanned_ = 0;  // of in_, looked through for the head's end
    State state_ = kMore;
    bool headDone_ = false;
    std::string head_;  // the request line and the header lines kept, each ended by CRLF
    std::string target_;
    bool chunked_ = false;
    size_t length_ = 0;  // Content-Length's
    bool expectContinue_ = false;
    enum ChunkPart { kSize, kData, kDataEnd, kTrailer } part_ = kSize;
    size_t chunkLeft_ = 0;
    size_t trailerBytes_ = 0;
    std::string body_;  // a chunked body decoded so far
    std::string request_;
    int status_ = 0;
    std::string why_;
};

// A refusal as it goes out: the status line, a one-line plain text body, and "Connection: close".
std::string RefusalText(int status, const std::string& why);

}  // namespace studio
