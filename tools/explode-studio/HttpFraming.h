// The limits of HTTP framing, held in front of cpp-httplib's own parsing:
// a connection's request head is read here within a time limit and under
// caps on its size and its number of headers, checked for the ambiguities
// a parser could read two ways, and only then handed to httplib, whose
// body reads stay under the same byte cap and the same time limit. One
// request a connection; connections beyond the cap are refused at once.
#ifndef STUDIO_HTTP_FRAMING_H
#define STUDIO_HTTP_FRAMING_H

#include <stddef.h>

#include <atomic>
#include <string>

#include <httplib.h>

namespace studio {

struct FramingLimits {
    size_t headBytes = 32 << 10;  // request line and headers together
    size_t headers = 100;
    size_t bodyBytes = 1 << 20;  // with any length, chunked or not
    int requestMs = 5000;        // the whole request, head and body, to arrive
    int writeMs = 10000;         // each write of the answer to be taken
    size_t connections = 64;     // open at once, answered or waiting for a thread
};

// A request head checked: `status` is 0, with `head` the head to parse
// (Range headers taken out), or the status to refuse it with and why.
struct HeadCheck {
    int status = 0;
    std::string error;
    std::string head;
};

// `head` is the request line and the header lines, each ending in CRLF,
// and the empty line that ends them.
HeadCheck CheckHead(const std::string& head, const FramingLimits& limits);

// An httplib server whose connections are read through the checks above.
class FramedServer : public httplib::Server {
public:
    explicit FramedServer(const FramingLimits& limits);

    // Answers the request held in `bytes` as if a connection had sent it
    // and closed: the bytes of the answer. For tests and fuzzing.
    std::string Answer(const std::string& bytes);
    // While a request whose body was cut off is answered: 413 when it
    // passed the byte cap, 408 when it came too slowly; else 0. So that
    // the error handler can say so rather than httplib's 400.
    static int BodyRefusal();
    size_t Connections() const { return connections_.load(); }
    // After a bind: room for as many connections arriving at once as the
    // cap takes, so that they are not held back by the kernel's queue.
    void WidenBacklog();

private:
    class Pool;
    bool process_and_close_socket(socket_t sock) override;

    FramingLimits limits_;
    std::atomic<size_t> connections_{0};
};

}  // namespace studio

#endif
