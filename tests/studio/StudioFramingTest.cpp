// Requests framed to confuse or exhaust the server, sent over raw
// connections: each is refused or cut off, the server's memory stays
// bounded, and other clients are answered meanwhile.
#include <gtest/gtest.h>

#include <stdio.h>

#include <chrono>
#include <fstream>

#include "tests/studio/StudioFixture.h"
#include "tests/studio/StudioProcesses.h"
#include "tools/explode-studio/HttpFraming.h"
#include "tools/explode-studio/SocketCalls.h"

namespace test {
namespace {

using Clock = std::chrono::steady_clock;

// Filled in by Exchange. `status` also stays 0 when no connection was made or the bytes received
// don't begin with an HTTP/1.1 status line.
struct RawAnswer {
    int status = 0;  // 0: closed without an answer
    std::string bytes;
    bool beforeAllSent = false;  // the answer came before the last part was sent
};

// Sends what it can of `size` bytes, waiting for room while `*done`
// stays false: the count, or 0 or less when the connection ended.
long SendSome(socket_t sock, const char* bytes, size_t size, const std::atomic<bool>* done) {
    // The poll ends after 50 ms at most, so a change of `done` is noticed soon even if the socket
    // never takes more. With a null `done` only the connection itself ends the wait.
    for (;;) {
        const long sent = studio::SendNow(sock, bytes, size);
        if (sent != studio::SOCKET_AGAIN || (done != nullptr && *done)) {
            return sent;
        }
        studio::PollSocket(sock, studio::Await::WRITE, 50);
    }
}

// Sends `parts` over one connection, `gapMs` apart, while reading the
// answer, until the server closes or `timeoutMs` pass.
RawAnswer Exchange(int port, const std::vector<std::string>& parts, int gapMs = 0,
                   int timeoutMs = 10000) {
    RawAnswer answer;
    const socket_t sock = ConnectLoopback(port);
    if (sock == INVALID_SOCKET) {
        return answer;
    }
    std::atomic<bool> sent{false};
    std::atomic<bool> done{false};
    // Sending has a thread of its own because the server may answer, or stop reading, long before
    // the request is complete; sending everything first could block and would hide when the answer
    // came.
    std::thread sender([&] {
        for (const std::string& part : parts) {
            for (size_t at = 0; at < part.size() && !done;) {
                const long n = SendSome(sock, part.data() + at, part.size() - at, &done);
                if (n <= 0) {
                    // `sent` stays false on this path, so an answer that arrives after a broken
                    // send still counts as early.
                    return;
                }
                at += (size_t)n;
            }
            // Waits in slices of 10 ms so that `done` ends a long gap early. The gap follows the
            // last part too, so `sent` turns true one gap after it.
            for (int waited = 0; waited < gapMs && !done; waited += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        sent = true;
    });
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (Clock::now() < until) {
        if (studio::PollSocket(sock, studio::Await::READ, 50) <= 0) {
            continue;
        }
        const long got = studio::ReceiveNow(sock, buffer, sizeof buffer);
        if (got == studio::SOCKET_AGAIN) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        // Only the first bytes received decide this; later ones find `bytes` filled.
        if (answer.bytes.empty()) {
            answer.beforeAllSent = !sent;
        }
        answer.bytes.append(buffer, (size_t)got);
    }
    // The order matters: `done` ends the sender's waits, the shutdown ends a send in progress, and
    // the join comes before the close because the sender still uses the socket and this function's
    // locals.
    done = true;
    studio::ShutdownSocket(sock, true);
    sender.join();
    studio::CloseSocket(sock);
    // "HTTP/1.1 " is 9 characters, so the code is at 9 to 11 and 12 bytes are the least that hold
    // it: "HTTP/1.1 413 ..." gives 413.
    if (answer.bytes.compare(0, 9, "HTTP/1.1 ") == 0 && answer.bytes.size() >= 12) {
        answer.status = std::stoi(answer.bytes.substr(9, 3));
    }
    return answer;
}

// Builds requests as text for Exchange. Its Post hides the fixture's Post, which sends JSON
// through the client library; this one sends nothing. Host() needs the server started, as the port
// is 0 until then.
class StudioFramingTest : public StudioTest {
protected:
    std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(Port()) + "\r\n"; }
    // A POST of `body` to `path` with the extra header lines `headers`.
    std::string Post(const std::string& path, const std::string& headers,
                     const std::string& body) const {
        // Each line in `headers` must bring its own CRLF, since only the blank line is added here.
        // No length is added either: every case states its own framing, right or wrong.
        return "POST " + path + " HTTP/1.1\r\n" + Host() + "Content-Type: application/json\r\n" +
               headers + "\r\n" + body;
    }
};

// A chunked body of `bytes` spaces, with the closing zero chunk. 3 << 20 bytes become 48 chunks of
// 65536, each under the size line "10000" (hexadecimal); 0 bytes leave just the closing chunk.
std::string Chunked(size_t bytes) {
    std::string body;
    const std::string chunk(65536, ' ');
    char size[32];
    for (size_t left = bytes; left > 0;) {
        const size_t count = std::min(left, chunk.size());
        snprintf(size, sizeof size, "%zx\r\n", count);
        body += size + chunk.substr(0, count) + "\r\n";
        left -= count;
    }
    return body + "0\r\n\r\n";
}

TEST_F(StudioFramingTest, RequestsFramedToConfuseOrExhaustAreRefused) {
    studio::StudioOptions options = Options();
    // Short enough for the slow cases to overrun it: six parts 400 ms apart take 2000 ms. Each
    // single gap is below the limit, so a limit on idle time alone would not cut them off.
    options.requestMs = 1000;
    StartServer(options);
    WriteFile(Workspace() / "page.txt", "x");
    std::string manyHeaders;
    for (int i = 0; i < 10000; ++i) {
        manyHeaders += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    }
    // 101 ranges, each the whole page: served as asked, the answer would hold the page 101 times.
    // The line's CRLF is added where it is sent.
    std::string ranges = "Range: bytes=0-";
    for (int i = 0; i < 100; ++i) {
        ranges += ",0-";
    }
    // Left without the closing blank line, so that cases can append headers and end the head
    // themselves.
    const std::string get = "GET /api/info HTTP/1.1\r\n" + Host();
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        int gapMs;
        int status;
        bool cutOff;  // answered before the client finished sending
    };
    // Where a case announces a body but sends none, as with the length over the cap, the refusal
    // has to come from the head alone.
    const std::vector<Case> cases = {
        {"chunked over the cap",
         {Post("/api/sessions", "Transfer-Encoding: chunked\r\n", Chunked(3 << 20))},
         0,
         413,
         false},
        {"10 000 headers", {get + manyHeaders + "\r\n"}, 0, 431, false},
        {"a head over the cap",
         {get + "X-Long: " + std::string(1 << 20, 'a') + "\r\n\r\n"},
         0,
         431,
         false},
        {"slow headers",
         {get, "X-A: 1\r\n", "X-B: 1\r\n", "X-C: 1\r\n", "X-D: 1\r\n", "\r\n"},
         400,
         408,
         true},
        {"slow body",
         {Post("/api/sessions", "Content-Length: 10\r\n", "{"), " ", " ", " ", " ", " ", "}"},
         400,
         408,
         true},
        {"two Host headers", {get + Host() + "\r\n"}, 0, 400, false},
        {"two Origin headers",
         {get + "Origin: http://127.0.0.1\r\nOrigin: http://evil.example\r\n\r\n"},
         0,
         400,
         false},
        {"two lengths",
         {Post("/api/sessions", "Content-Length: 2\r\nContent-Length: 3\r\n", "{}")},
         0,
         400,
         false},
        {"a signed length", {Post("/api/sessions", "Content-Length: +2\r\n", "{}")}, 0, 400, false},
        {"a hexadecimal length",
         {Post("/api/sessions", "Content-Length: 0x2\r\n", "{}")},
         0,
         400,
         false},
        {"both lengths",
         {Post("/api/sessions", "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n",
               "2\r\n{}\r\n0\r\n\r\n")},
         0,
         400,
         false},
        {"a length over the cap",
         {Post("/api/sessions", "Content-Length: 99999999999\r\n", "")},
         0,
         413,
         false},
        {"a compressed body",
         {Post("/api/sessions", "Content-Encoding: gzip\r\n", "")},
         0,
         415,
         false},
        {"a header behind a bare line feed",
         {"GET /api/info HTTP/1.1\r\nX-A: 1\nHost: evil.example\r\n" + Host() + "\r\n"},
         0,
         400,
         false},
        {"a folded header", {get + "X-A: 1\r\n  more\r\n\r\n"}, 0, 400, false},
        {"a form's content type",
         {"POST /api/sessions HTTP/1.1\r\n" + Host() +
          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 2\r\n\r\n{}"},
         0,
         415,
         false},
        {"no content type",
         {"POST /api/sessions HTTP/1.1\r\n" + Host() + "Content-Length: 2\r\n\r\n{}"},
         0,
         415,
         false},
        {"another site's request",
         {Post("/api/sessions", "Sec-Fetch-Site: cross-site\r\nContent-Length: 2\r\n", "{}")},
         0,
         403,
         false},
    };
    // The client's own buffers are made before the server's memory is measured.
    const std::vector<std::string> flood = {get, manyHeaders, std::string(16 << 20, 'h')};
    // The server runs in a thread of this process, so this figure covers client and server
    // together.
    const size_t before = ResidentBytes();
    for (const Case& c : cases) {
        RawAnswer answer = Exchange(Port(), c.parts, c.gapMs);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.bytes.substr(0, 300);
        // Checked one way only: false in the table does not claim that the answer came after the
        // last part.
        if (c.cutOff) {
            EXPECT_TRUE(answer.beforeAllSent) << c.what;
        }
        EXPECT_NE(answer.bytes.find("{\"error\":"), std::string::npos) << c.what;
    }
    // Eight connections at once, each sending 16 MiB of headers.
    std::vector<std::thread> floods;
    for (int i = 0; i < 8; ++i) {
        floods.emplace_back([&] { EXPECT_EQ(Exchange(Port(), flood).status, 431); });
    }
    for (std::thread& flood : floods) {
        flood.join();
    }
    // The floods offer 8 times 16 MiB, 128 MiB in all, so a server that stored what it was sent
    // would go far past the 48 MiB allowed.
    EXPECT_LT(ResidentBytes(), before + (48u << 20)) << "resident before: " << before;
    // Many cases post to the route that creates sessions; none may have created one before being
    // refused.
    EXPECT_EQ(Server().SessionCount(), 0u);

    // Ranges are not served: the whole answer, once.
    RawAnswer page = Exchange(Port(), {"GET / HTTP/1.1\r\n" + Host() + ranges + "\r\n\r\n"});
    EXPECT_EQ(page.status, 200) << page.bytes.substr(0, 300);
    EXPECT_EQ(page.bytes.find("multipart/byteranges"), std::string::npos);
    // The 1000 bytes leave room for the response's head, but not for a second copy of a page
    // longer than that.
    EXPECT_LT(page.bytes.size(), ReadFile(KIV_STUDIO_WEB "/index.html").size() + 1000);

    // Nor compressed, whatever the browser takes: a State and a page alike.
    for (const char* route : {"/api/info", "/"}) {
        RawAnswer answer =
            Exchange(Port(), {std::string("GET ") + route + " HTTP/1.1\r\n" + Host() +
                              "Accept-Encoding: gzip, deflate, br\r\n\r\n"});
        EXPECT_EQ(answer.status, 200) << route;
        EXPECT_EQ(answer.bytes.find("Content-Encoding"), std::string::npos) << route;
    }
}

TEST_F(StudioFramingTest, HeldConnectionsDoNotStopOthers) {
    studio::StudioOptions options = Options();
    // Long enough that the held connections, whose heads are never finished, are not timed out
    // while the test counts them.
    options.requestMs = 20000;
    StartServer(options);
    // Connections that send a header line now and then, all that the cap takes but one.
    std::vector<socket_t> held;
    for (int i = 0; i < 63; ++i) {
        const socket_t sock = ConnectLoopback(Port());
        ASSERT_NE(sock, INVALID_SOCKET);
        const std::string start = "GET /api/info HTTP/1.1\r\n";
        SendSome(sock, start.data(), start.size(), nullptr);
        held.push_back(sock);
    }
    // The server's count of open connections, once it has seen `count`.
    auto reach = [&](size_t count) {
        // A connect can succeed before the server's thread has counted the connection, so this
        // polls for up to about 10 s. It returns the last count seen, which a failed check then
        // prints.
        for (int tries = 0; tries < 1000 && Server().Connections() != count; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Server().Connections();
    };
    EXPECT_EQ(reach(63), 63u);
    RawAnswer info = Exchange(Port(), {"GET /api/info HTTP/1.1\r\n" + Host() + "\r\n"}, 0, 5000);
    // This request had the 64th and last place. The next step waits for 63 again, so that its
    // place is free before `extra` takes it.
    EXPECT_EQ(info.status, 200);
    // Beyond the cap: refused at once rather than left waiting.
    EXPECT_EQ(reach(63), 63u);
    const socket_t extra = ConnectLoopback(Port());
    EXPECT_EQ(reach(64), 64u);
    RawAnswer refused = Exchange(Port(), {"GET /api/info HTTP/1.1\r\n" + Host() + "\r\n"}, 0, 5000);
    // Closing a connection with the request still unread can reset it and lose the 503 on the way,
    // so no answer is accepted too.
    EXPECT_TRUE(refused.status == 503 || refused.status == 0) << refused.bytes;
    studio::CloseSocket(extra);
    for (socket_t sock : held) {
        studio::CloseSocket(sock);
    }
}

// The same checks without a connection, as the fuzz target drives them.
TEST_F(StudioFramingTest, AnswersRequestsGivenAsBytes) {
    // Neither Bind nor Run is called: Answer takes the request's bytes and returns the response's.
    // The Host line names port 0, the port set in Options().
    studio::StudioServer server(Options());
    const std::string host = "Host: 127.0.0.1:0\r\n";
    struct Case {
        std::string request;
        int status;
    };
    // The chunked case names a session that was never created and still expects 413, so its size
    // is refused before the session is missed.
    const std::vector<Case> cases = {
        {"GET /api/info HTTP/1.1\r\n" + host + "\r\n", 200},
        {"GET /api/info HTTP/1.1\r\n" + host + host + "\r\n", 400},
        {"GET /api/nothing HTTP/1.1\r\n" + host + "\r\n", 404},
        {"POST /api/sessions/x/param HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
             Chunked(2 << 20),
         413},
        {"garbage", 400},
    };
    for (const Case& c : cases) {
        const std::string answer = server.Answer(c.request);
        // Ends the test on a short answer, because substr and stoi below would throw on one.
        ASSERT_GE(answer.size(), 12u) << c.request.substr(0, 80);
        EXPECT_EQ(std::stoi(answer.substr(9, 3)), c.status) << c.request.substr(0, 80);
    }
}

}  // namespace
}  // namespace test
