/*
 * Turns the bytes of a connection into one request at a time, or into a refusal with a status and
 * a reason. Add appends bytes and runs Parse, which looks for the head's end, has ParseHead check
 * it, then waits for a counted body or lets ReadChunks decode a chunked one. Whole builds the
 * request's text and leaves later bytes in in_, from which Next starts the following request. A
 * refusal is final: after it Add drops what comes and Next changes nothing.
 */
#include "framing.h"

#include <string.h>

#include <algorithm>

namespace studio {

namespace {

// Bounds an unfinished chunk size line, which in_ has to hold until its CRLF comes.
const size_t kMaxChunkLine = 4096;
const char* const kHeadTooBig = "the request's head is over 16 KiB";
const char* const kBodyTooBig = "the body is over 1 MiB";
const char* const kBadChunkSize = "a chunk's size is not a hexadecimal number";

// The test of c before strchr matters: strchr counts the string's closing NUL as part of it, so a
// zero byte would be found.
bool IsNameChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    }
    return s;
}

std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reader itself does not refuse with 408 or 503; they are here for callers of RefusalText.
const char* Reason(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

}  // namespace

// Bytes that come while a whole request waits are stored but not parsed: Parse would take them for
// this request's body. Next looks at them.
RequestReader::State RequestReader::Add(const char* data, size_t size) {
    if (state_ == kRefused) return state_;
    in_.append(data, size);
    return state_ == kMore ? Parse() : state_;
}

// No byte of the body may have come yet. For a chunked body in_ and body_ can both be empty after
// "5\r\n" was taken, so part_ is what tells.
bool RequestReader::WantsContinue() {
    if (!expectContinue_ || state_ != kMore || !in_.empty() || !body_.empty() || part_ != kSize) return false;
    expectContinue_ = false;
    return true;
}

RequestReader::State RequestReader::Next() {
    if (state_ != kWhole) return state_;
    *this = RequestReader{std::move(in_)};
    // The bytes already held may make a whole request, and no further Add might come to find it.
    return Parse();
}

RequestReader::RequestReader(std::string pending) : in_(std::move(pending)) {}

RequestReader::State RequestReader::Parse() {
    if (!headDone_) {
        // Blank lines before a request are skipped, as some clients send one after a body.
        size_t blank = 0;
        while (in_.compare(blank, 2, "\r\n") == 0) blank += 2;
        if (blank) {
            // scanned_ counts from the start of in_, so it is stale once bytes are cut off there.
            in_.erase(0, blank);
            scanned_ = 0;
        }
        // The search steps back 3 bytes, as the four-byte end can be split between two calls. With
        // 100 bytes scanned that end in "\r\n\r", it starts at 97 and finds the end when "\n"
        // comes.
        size_t end = in_.find("\r\n\r\n", scanned_ > 3 ? scanned_ - 3 : 0);
        if (end == std::string::npos || end + 4 > kMaxHead) {
            scanned_ = in_.size();
            return in_.size() > kMaxHead ? Refuse(431, kHeadTooBig) : kMore;
        }
        // ParseHead reads in_ by position, so the head is erased after it. Here kMore means the
        // head was accepted.
        State s = ParseHead(end);
        if (s != kMore) return s;
        in_.erase(0, end + 4);
        headDone_ = true;
    }
    if (chunked_) return ReadChunks();
    // With no Content-Length, length_ is 0 and the request is whole as soon as its head is.
    return in_.size() >= length_ ? Whole(length_) : kMore;
}

RequestReader::State RequestReader::ParseHead(size_t end) {
    // Visible characters, spaces and tabs, every line ended by CRLF: nothing that another reader
    // of the same bytes could split into other lines.
    for (size_t i = 0; i < end; i++) {
        unsigned char c = (unsigned char)in_[i];
        // i + 1 is at most end, where the closing CRLFs start, so this stays inside in_.
        if (c == '\r' && in_[i + 1] == '\n') {
            i++;
        } else if (c < 32 ? c != '\t' : c == 127) {
            return Refuse(400, "the head has a control character or a line not ended by CRLF");
        }
    }
    size_t lineEnd = in_.find("\r\n");
    const std::string first = in_.substr(0, lineEnd);
    size_t sp1 = first.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : first.find(' ', sp1 + 1);
    // Exactly two spaces, with something before the first and between the two. "GET / HTTP/1.1"
    // has them at 3 and 5, so the target is the one character at 4.
    if (sp1 == 0 || sp2 == std::string::npos || sp2 == sp1 + 1 || first.find(' ', sp2 + 1) != std::string::npos)
        return Refuse(400, "a bad request line");
    target_ = first.substr(sp1 + 1, sp2 - sp1 - 1);
    head_ = first + "\r\n";

    bool sawLength = false, tooBig = false;
    // The last header line's CRLF starts at end, so at becomes end + 2 after it and the loop stops
    // before the blank line. With no header lines it does not run.
    for (size_t at = lineEnd + 2; at < end + 2;) {
        size_t e = in_.find("\r\n", at);
        const std::string line = in_.substr(at, e - at);
        at = e + 2;
        if (line[0] == ' ' || line[0] == '\t') return Refuse(400, "a header line folded onto the one before");
        size_t colon = line.find(':');
        if (colon == 0 || colon == std::string::npos) return Refuse(400, "a header line without a name");
        // A space is not a name character, so "Host : x" is refused too.
        for (size_t i = 0; i < colon; i++) {
            if (!IsNameChar((unsigned char)line[i]))
                return Refuse(400, "a header name with a character names cannot have");
        }
        const std::string name = Lower(line.substr(0, colon));
        const std::string value = Trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            if (sawLength) return Refuse(400, "Content-Length given twice");
            sawLength = true;
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                return Refuse(400, "Content-Length: not a whole number");
            for (char c : value) {
                // Stopping at the first value over kMaxBody keeps length_ from overflowing,
                // however many digits are sent: twenty nines stop at the seventh.
                length_ = length_ * 10 + (size_t)(c - '0');
                if (length_ > kMaxBody) {
                    tooBig = true;
                    break;
                }
            }
        } else if (name == "transfer-encoding") {
            // Given twice, it would be "chunked, chunked".
            if (chunked_ || Lower(value) != "chunked") return Refuse(501, "Transfer-Encoding: only chunked is taken");
            chunked_ = true;
        } else if (name == "expect") {
            if (Lower(value) != "100-continue") return Refuse(417, "Expect: only 100-continue is taken");
            expectContinue_ = true;
        } else {
            head_ += line + "\r\n";
        }
    }
    // Checked after the loop, as the two can come in either order.
    if (sawLength && chunked_) return Refuse(400, "Content-Length and Transfer-Encoding together");
    // Held back until here so that a malformed later line is answered with its own error first.
    if (tooBig) return Refuse(413, kBodyTooBig);
    // With no body to come, the client has nothing to wait for.
    if (!chunked_ && length_ == 0) expectContinue_ = false;
    return kMore;
}

// Steps through size line, data, and the data's CRLF until a chunk of size 0 leads to the trailer.
// part_, chunkLeft_ and trailerBytes_ carry the place between calls, so a break can fall anywhere.
// "3\r\nabc\r\n0\r\n\r\n" moves at to 3, 6, 8, 11 and 13, and Whole(13) ends it.
RequestReader::State RequestReader::ReadChunks() {
    size_t at = 0;
    for (;;) {
        if (part_ == kData) {
            size_t n = std::min(chunkLeft_, in_.size() - at);
            body_.append(in_, at, n);
            at += n;
            chunkLeft_ -= n;
            if (chunkLeft_ > 0) break;
            part_ = kDataEnd;
            continue;
        }
        if (part_ == kDataEnd) {
            if (in_.size() - at < 2) break;
            if (in_.compare(at, 2, "\r\n") != 0) return Refuse(400, "a chunk not ended by CRLF");
            at += 2;
            part_ = kSize;
            continue;
        }
        size_t e = in_.find("\r\n", at);
        if (e == std::string::npos) {
            if (part_ == kSize && in_.size() - at > kMaxChunkLine)
                return Refuse(400, "a chunk's size line is over 4 KiB");
            // The unfinished line counts together with the trailer lines already read.
            if (part_ == kTrailer && trailerBytes_ + (in_.size() - at) > kMaxHead) return Refuse(431, kHeadTooBig);
            break;
        }
        const size_t lineStart = at, lineSize = e - at;
        at = e + 2;
        if (part_ == kTrailer) {
            // Trailer fields are read past, not kept: nothing here reads them.
            if (lineSize == 0) return Whole(at);
            trailerBytes_ += lineSize + 2;
            if (trailerBytes_ > kMaxHead) return Refuse(431, kHeadTooBig);
            continue;
        }
        size_t i = 0, size = 0;
        bool tooBig = false;
        for (; i < lineSize && HexDigit(in_[lineStart + i]) >= 0; i++) {
            // Once too big, size stops growing so that it cannot overflow, but the digits are
            // still walked to check the rest of the line.
            if (!tooBig) size = size * 16 + (size_t)HexDigit(in_[lineStart + i]);
            if (size > kMaxBody) tooBig = true;
        }
        if (i == 0) return Refuse(400, kBadChunkSize);
        while (i < lineSize && (in_[lineStart + i] == ' ' || in_[lineStart + i] == '\t')) i++;
        // What follows a ';' is an extension and is ignored: "1a;x=y" is a chunk of 26 bytes.
        if (i < lineSize && in_[lineStart + i] != ';') return Refuse(400, kBadChunkSize);
        // Refused on the announced size, before the data comes. Neither term is over kMaxBody
        // here, so the sum cannot overflow.
        if (tooBig || body_.size() + size > kMaxBody) return Refuse(413, kBodyTooBig);
        if (size == 0) {
            part_ = kTrailer;
        } else {
            chunkLeft_ = size;
            part_ = kData;
        }
    }
    // Drops what this call took, in one erase, so that the next call can start at 0.
    in_.erase(0, at);
    return kMore;
}

// consumed is how much of in_ belonged to the body: length_ for a counted one, up to the trailer's
// end for a chunked one. ParseHead kept the framing headers out of head_, so the Content-Length
// added here is the sole one.
RequestReader::State RequestReader::Whole(size_t consumed) {
    std::string body = chunked_ ? std::move(body_) : in_.substr(0, length_);
    body_.clear();
    request_ = head_ + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    in_.erase(0, consumed);
    state_ = kWhole;
    return state_;
}

RequestReader::State RequestReader::Refuse(int status, const std::string& why) {
    state_ = kRefused;
    status_ = status;
    why_ = why;
    in_.clear();
    body_.clear();
    return state_;
}

// The body's newline is counted: "a bad request line" is 18 characters and gives Content-Length
// 19.
std::string RefusalText(int status, const std::string& why) {
    const std::string body = why + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + (status == 503 ? "Retry-After: 1\r\n" : "") + "\r\n" + body;
}

}  // namespace studio
