// A request's bytes as a connection brings them: what the studio hands on as the request (in one
// piece or a byte at a time alike), and what it refuses, and when: before the rest is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framing.h"

namespace {

using studio::RequestReader;

// The length goes along with the pointer, so a zero byte inside `bytes` reaches the reader too.
// What comes back is the reader's state after these bytes.
RequestReader::State Add(RequestReader* r, const std::string& bytes) { return r->Add(bytes.data(), bytes.size()); }

// `bytes` fed in pieces of `piece` bytes (0: at once) until the request is whole or refused.
RequestReader Fed(const std::string& bytes, size_t piece) {
    // The reader is fed only while it answers kMore, so a request that turns whole or refused
    // early leaves the rest of `bytes` unsent. A test can therefore tell a refusal made on the way
    // from one that needed all the input.
    RequestReader r;
    // With empty `bytes` the step stays 0, but the loop below then never runs, so it cannot spin.
    if (piece == 0) piece = bytes.size();
    // The last piece is cut to what is left: 10 bytes in pieces of 7 go in as 7 and then 3.
    for (size_t at = 0; at < bytes.size() && r.state() == RequestReader::kMore; at += piece)
        r.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    return r;
}

// The expected texts show the rewriting. The sender's Content-Length, Transfer-Encoding and Expect
// lines are gone, one Content-Length with the body's real size stands last in the head, and other
// headers keep their place. Chunks of 3 and 2 bytes become a body of 5, "abcde", with the
// extension and the trailer dropped. Blank lines ahead of the request line vanish.
TEST(StudioFraming, ARequestIsHandedOnInOnePlainForm) {
    const struct {
        const char* name;
        std::string bytes;
        std::string request;
        std::string target;
    } cases[] = {
        {"no body", "GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n",
         "GET /a?b=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "/a?b=1"},
        {"a sized body", "POST /c HTTP/1.1\r\nHost: x\r\ncontent-length:  3 \r\n\r\nabc",
         "POST /c HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", "/c"},
        {"a chunked body, an extension and a trailer",
         "POST /c HTTP/1.1\r\nTransfer-Encoding: Chunked\r\nHost: x\r\n\r\n3\r\nabc\r\n2 ;x=y\r\nde\r\n0\r\nT: "
         "t\r\n\r\n",
         "POST /c HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde", "/c"},
        {"an empty chunked body", "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "POST /c HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "/c"},
        {"Expect is answered here", "POST /c HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 1\r\n\r\nz",
         "POST /c HTTP/1.1\r\nContent-Length: 1\r\n\r\nz", "/c"},
        {"blank lines before it", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "/"},
    };
    for (const auto& c : cases) {
        // 0 is the whole input at once. Pieces of 1 split every CRLF and every chunk size line
        // between two calls, and pieces of 7 end at odd places, so a reader that relied on a token
        // coming whole would give a different request.
        for (size_t piece : {0, 1, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            RequestReader r = Fed(c.bytes, piece);
            // An ASSERT leaves the test at the first failure, with the reader's own reason
            // printed. The request and target below are compared only once the state is kWhole.
            ASSERT_EQ(r.state(), RequestReader::kWhole) << r.why();
            EXPECT_EQ(r.request(), c.request);
            EXPECT_EQ(r.target(), c.target);
        }
    }
}

TEST(StudioFraming, WhatFollowsARequestIsTheNextOnesStart) {
    // A refused form's body sent after its head, then the next request: each read as itself.
    RequestReader r;
    // The head is complete here, but three body bytes are still owed, so the state stays kMore.
    EXPECT_EQ(Add(&r, "POST /f HTTP/1.1\r\nContent-Length: 3\r\n\r\n"), RequestReader::kMore);
    // One call brings the end of the first request, all of the second and the start of a third.
    // Only "a=1" belongs to the first, since its Content-Length is 3, and the reader has to keep
    // the other bytes for later.
    Add(&r, "a=1GET /s HTTP/1.1\r\n\r\nGET /t");
    ASSERT_EQ(r.state(), RequestReader::kWhole);
    EXPECT_EQ(r.request(), "POST /f HTTP/1.1\r\nContent-Length: 3\r\n\r\na=1");
    // Next() leaves the finished request behind and reads on in the bytes already held, so the
    // second request is whole without another Add.
    ASSERT_EQ(r.Next(), RequestReader::kWhole);
    EXPECT_EQ(r.target(), "/s");
    EXPECT_EQ(r.Next(), RequestReader::kMore);
    // started() tells a connection stopped inside a request from an idle one, as both answer
    // kMore. Here "GET /t" is held, so it is true. After the third request is taken nothing is
    // left, and it is false.
    EXPECT_TRUE(r.started());
    Add(&r, " HTTP/1.1\r\n\r\n");
    ASSERT_EQ(r.state(), RequestReader::kWhole);
    EXPECT_EQ(r.target(), "/t");
    EXPECT_EQ(r.Next(), RequestReader::kMore);
    EXPECT_FALSE(r.started());
}

TEST(StudioFraming, AClientThatAsksFor100ContinueIsToldOnceAndOnlyForABody) {
    RequestReader r;
    Add(&r, "POST /c HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    // Asking changes the answer: the first call gives true and uses it up, so a caller should ask
    // once and act on the result.
    EXPECT_TRUE(r.WantsContinue());
    EXPECT_FALSE(r.WantsContinue());
    EXPECT_EQ(Add(&r, "ok"), RequestReader::kWhole);

    RequestReader none;
    // A length of 0 makes the request whole with its head, so there is no body for the client to
    // hold back and nothing to tell it.
    EXPECT_EQ(Add(&none, "POST /c HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 0\r\n\r\n"),
              RequestReader::kWhole);
    EXPECT_FALSE(none.WantsContinue());
}

TEST(StudioFraming, BadHeadsAreRefusedWithTheirLine) {
    const struct {
        // A std::string, so that one case can hold a zero byte. Its length is given as 27 (14 for
        // the request line, 2 for CRLF, 6 for "Host: ", 1 for the zero, 4 for the two CRLFs),
        // because a plain literal would be cut at the zero.
        std::string bytes;
        int status;
        const char* why;
    } cases[] = {
        {"GET /\r\n\r\n", 400, "a bad request line"},
        {"GET  / HTTP/1.1\r\n\r\n", 400, "a bad request line"},
        {"GET / HTTP/1.1\nHost: x\r\n\r\n", 400, "the head has a control character or a line not ended by CRLF"},
        {"GET / HTTP/1.1\r\nHost: x\ry\r\n\r\n", 400, "the head has a control character or a line not ended by CRLF"},
        {std::string("GET / HTTP/1.1\r\nHost: \0\r\n\r\n", 27), 400,
         "the head has a control character or a line not ended by CRLF"},
        {"GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400, "a header line folded onto the one before"},
        {"GET / HTTP/1.1\r\n: x\r\n\r\n", 400, "a header line without a name"},
        {"GET / HTTP/1.1\r\nHost x\r\n\r\n", 400, "a header line without a name"},
        {"GET / HTTP/1.1\r\nContent-Length : 5\r\n\r\n", 400, "a header name with a character names cannot have"},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", 400, "Content-Length given twice"},
        {"POST / HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", 400, "Content-Length: not a whole number"},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, "Content-Length: not a whole number"},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
         "Content-Length and Transfer-Encoding together"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501,
         "Transfer-Encoding: only chunked is taken"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 501,
         "Transfer-Encoding: only chunked is taken"},
        {"POST / HTTP/1.1\r\nExpect: 200-ok\r\n\r\n", 417, "Expect: only 100-continue is taken"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
         "a chunk's size is not a hexadecimal number"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3x\r\n", 400,
         "a chunk's size is not a hexadecimal number"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcde", 400, "a chunk not ended by CRLF"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;" + std::string(4096, 'e'), 400,
         "a chunk's size line is over 4 KiB"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: " + std::string(16384, 't'), 431,
         "the request's head is over 16 KiB"},
    };
    for (const auto& c : cases) {
        // Status and reason must not depend on how the bytes arrive. Several cases never finish
        // their line or body, such as the 4096 bytes of chunk extension or the 16384 of trailer,
        // so the refusal has to come without waiting for an end.
        for (size_t piece : {0, 1}) {
            // Only the first 80 bytes are shown, as two of the cases run to thousands.
            SCOPED_TRACE(c.bytes.substr(0, 80) + ", pieces of " + std::to_string(piece));
            RequestReader r = Fed(c.bytes, piece);
            ASSERT_EQ(r.state(), RequestReader::kRefused);
            EXPECT_EQ(r.status(), c.status);
            EXPECT_EQ(r.why(), c.why);
        }
    }
}

TEST(StudioFraming, AHeadOrABodyPastItsLimitIsRefusedBeforeTheRestComes) {
    // The head: 16 KiB with its blank line is taken, a byte more is not, ended or not.
    const std::string start = "GET / HTTP/1.1\r\nX: ";
    // `start` is 19 bytes and the closing CRLFs are 4, so 16361 x's bring the head to exactly
    // 16384. The next case has one x more, 16385 in all.
    const std::string fits = start + std::string(16384 - start.size() - 4, 'x') + "\r\n\r\n";
    EXPECT_EQ(Fed(fits, 0).state(), RequestReader::kWhole);
    const std::string over = start + std::string(16384 - start.size() - 3, 'x') + "\r\n\r\n";
    EXPECT_EQ(Fed(over, 0).status(), 431);
    // No CRLF ever ends this header, so the limit has to be checked on the bytes held so far and
    // not only on a finished head.
    RequestReader endless = Fed(start + std::string(16384, 'x'), 1);
    EXPECT_EQ(endless.status(), 431);
    EXPECT_EQ(endless.why(), "the request's head is over 16 KiB");

    // A sized body: 1 MiB is taken, a byte more is refused from the head alone.
    RequestReader most;
    // 1048576 is 1 << 20, the largest length taken. The reader now waits for the body, which this
    // test does not send.
    EXPECT_EQ(Add(&most, "POST / HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n"), RequestReader::kMore);
    // The second length does not fit in 64 bits. It must be refused as too large, and not wrap
    // round to a small number that would pass.
    for (const char* length : {"1048577", "99999999999999999999999999"}) {
        SCOPED_TRACE(length);
        RequestReader r = Fed(std::string("POST / HTTP/1.1\r\nContent-Length: ") + length + "\r\n\r\n", 0);
        EXPECT_EQ(r.status(), 413);
        EXPECT_EQ(r.why(), "the body is over 1 MiB");
    }

    // A chunked body: refused at the size line that takes it past 1 MiB, before that chunk's data.
    const std::string head = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string full = "80000\r\n" + std::string(0x80000, 'a') + "\r\n";  // half a MiB
    // Two chunks of 0x80000 (524288) bytes make exactly 1048576. Pieces of 65536 also split each
    // chunk's data over several calls.
    RequestReader exact = Fed(head + full + full + "0\r\n\r\n", 65536);
    ASSERT_EQ(exact.state(), RequestReader::kWhole);
    EXPECT_EQ(exact.request(), "POST / HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + std::string(1 << 20, 'a'));
    // The size line "1" would make 1048577. No data follows it, so the refusal can only come from
    // the sum.
    RequestReader r = Fed(head + full + full + "1\r\n", 65536);
    EXPECT_EQ(r.status(), 413);
    EXPECT_EQ(r.why(), "the body is over 1 MiB");
    // This size has more hexadecimal digits than 64 bits hold, yet the answer is 413, as for other
    // sizes that are too large, and not the 400 of a malformed one.
    EXPECT_EQ(Fed(head + "fffffffffffffffffffffffff\r\n", 0).status(), 413);

    // An endless chunked body, as it comes: refused once past the cap, never holding much more.
    RequestReader endlessBody;
    Add(&endlessBody, head);
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'b') + "\r\n";
    size_t fed = 0, most_held = 0;
    // The 200 MiB bound ends the loop even if the reader never refuses, so such a failure shows in
    // the checks below and does not hang the test.
    while (endlessBody.state() == RequestReader::kMore && fed < (200u << 20)) {
        endlessBody.Add(chunk.data(), chunk.size());
        fed += chunk.size();
        most_held = std::max(most_held, endlessBody.held());
    }
    EXPECT_EQ(endlessBody.status(), 413);
    // Each chunk is 65545 bytes on the wire, 65536 of them data. Sixteen reach 1 MiB exactly and
    // the seventeenth goes past it, which stays within the two chunks allowed here for framing and
    // overshoot.
    EXPECT_LE(fed, (1u << 20) + 2 * chunk.size());
    EXPECT_LE(most_held, (1u << 20) + chunk.size());
}

// Content-Length counts the newline added to the text: 22 characters and 1 make 23, and "busy"
// gives 5. Of the two statuses, the 503 alone carries Retry-After.
TEST(StudioFraming, ARefusalIsAStatusLineOneLineAndAClose) {
    EXPECT_EQ(studio::RefusalText(413, "the body is over 1 MiB"),
              "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 23\r\n"
              "Connection: close\r\n\r\nthe body is over 1 MiB\n");
    EXPECT_EQ(studio::RefusalText(503, "busy"),
              "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
              "Connection: close\r\nRetry-After: 1\r\n\r\nbusy\n");
}

}  // namespace
