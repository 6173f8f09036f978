// Reading a connection's request within its limits, and handing it to
// httplib's parser through a stream that keeps its body under the cap.
#include "tools/explode-studio/HttpFraming.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "tools/explode-studio/SocketCalls.h"

namespace studio {

namespace {

using Clock = std::chrono::steady_clock;

// Chunk sizes and their line ends, over the body's own bytes: a chunked
// body whose data keeps to the cap stays within this much more.
const size_t CHUNK_FRAMING_BYTES = 64 << 10;
// What a refused request may still send while its answer goes out, so
// that closing does not reset the connection before the answer is read.
const size_t DRAIN_BYTES = 4 << 20;
const int DRAIN_MS = 500;

thread_local bool refusing = false;
thread_local int bodyRefusal = 0;

const char* Reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Service Unavailable";
    }
}

// The answer to a request refused before httplib saw it.
std::string Refusal(int status, const std::string& error) {
    const std::string body = nlohmann::json{{"error", error}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : (int)std::min<long long>(left, 1 << 30);
}

bool Wait(socket_t sock, Await what, Clock::time_point deadline) {
    for (;;) {
        const int ready = PollSocket(sock, what, MsLeft(deadline));
        if (ready == SOCKET_AGAIN) {
            continue;
        }
        return ready > 0;
    }
}

// Sends all of `bytes` by `deadline`; false when the peer does not take them.
bool SendAll(socket_t sock, const char* bytes, size_t size, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < size) {
        const long done = SendNow(sock, bytes + sent, size - sent);
        if (done > 0) {
            sent += (size_t)done;
        } else if (done == SOCKET_AGAIN) {
            if (!Wait(sock, Await::WRITE, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Answers a refused request and takes what else it sends for a moment,
// within bounds, before the connection is closed.
void Refuse(socket_t sock, int status, const std::string& error, int drainMs) {
    const std::string answer = Refusal(status, error);
    SendAll(sock, answer.data(), answer.size(), Clock::now() + std::chrono::milliseconds(1000));
    ShutdownSocket(sock, false);
    const auto until = Clock::now() + std::chrono::milliseconds(drainMs);
    char sink[16384];
    size_t drained = 0;
    while (drained < DRAIN_BYTES) {
        const long got = ReceiveNow(sock, sink, sizeof sink);
        if (got > 0) {
            drained += (size_t)got;
        } else if (got == SOCKET_AGAIN) {
            if (drainMs <= 0 || !Wait(sock, Await::READ, until)) {
                break;
            }
        } else {
            break;
        }
    }
}

// Reads until the empty line that ends the head: 0 with `*end` its length
// in `*buffered` (which may hold the start of the body after it), 408 or
// 431 for a head too slow or too large, -1 for a connection closed first.
int ReadHead(socket_t sock, Clock::time_point deadline, const FramingLimits& limits,
             std::string* buffered, size_t* end) {
    char chunk[16384];
    for (;;) {
        const size_t blank = buffered->find("\r\n\r\n");
        if (blank != std::string::npos && blank + 4 <= limits.headBytes) {
            *end = blank + 4;
            return 0;
        }
        if (buffered->size() >= limits.headBytes) {
            return 431;
        }
        if (!Wait(sock, Await::READ, deadline)) {
            return buffered->empty() ? -1 : 408;
        }
        const long got = ReceiveNow(sock, chunk, sizeof chunk);
        if (got == SOCKET_AGAIN) {
            continue;
        }
        if (got <= 0) {
            return -1;
        }
        buffered->append(chunk, (size_t)got);
    }
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = (char)tolower((unsigned char)c);
    }
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

HeadCheck Refused(int status, const std::string& error) {
    HeadCheck check;
    check.status = status;
    check.error = error;
    return check;
}

// The request as httplib reads it: the checked head first, then the body,
// from what was read past the head and then the connection (or, without
// one, from memory), cut off at the byte cap and the request's deadline.
class FramedStream : public httplib::Stream {
public:
    FramedStream(std::string head, std::string rest, socket_t sock, Clock::time_point deadline,
                 const FramingLimits& limits)
        : head_(std::move(head)),
          rest_(std::move(rest)),
          sock_(sock),
          deadline_(deadline),
          limits_(limits) {}

    bool is_readable() const override {
        return at_ < head_.size() || restAt_ < rest_.size() ||
               (sock_ != INVALID_SOCKET && Wait(sock_, Await::READ, deadline_));
    }
    bool is_writable() const override {
        return sock_ == INVALID_SOCKET ||
               Wait(sock_, Await::WRITE, Clock::now() + std::chrono::milliseconds(limits_.writeMs));
    }

    ssize_t read(char* ptr, size_t size) override {
        if (at_ < head_.size()) {
            const size_t count = std::min(size, head_.size() - at_);
            std::copy(head_.begin() + (long)at_, head_.begin() + (long)(at_ + count), ptr);
            at_ += count;
            return (ssize_t)count;
        }
        const size_t cap = limits_.bodyBytes + CHUNK_FRAMING_BYTES;
        if (body_ >= cap) {
            bodyRefusal = 413;
            return -1;
        }
        size = std::min(size, cap - body_);
        ssize_t got = 0;
        if (restAt_ < rest_.size()) {
            const size_t count = std::min(size, rest_.size() - restAt_);
            std::copy(rest_.begin() + (long)restAt_, rest_.begin() + (long)(restAt_ + count), ptr);
            restAt_ += count;
            got = (ssize_t)count;
        } else if (sock_ == INVALID_SOCKET) {
            return 0;
        } else {
            for (;;) {
                if (!Wait(sock_, Await::READ, deadline_)) {
                    bodyRefusal = 408;
                    return -1;
                }
                got = ReceiveNow(sock_, ptr, size);
                if (got == SOCKET_AGAIN) {
                    continue;
                }
                break;
            }
        }
        if (got > 0) {
            body_ += (size_t)got;
        }
        return got;
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (sock_ == INVALID_SOCKET) {
            written_.append(ptr, size);
            return (ssize_t)size;
        }
        const auto until = Clock::now() + std::chrono::milliseconds(limits_.writeMs);
        return SendAll(sock_, ptr, size, until) ? (ssize_t)size : -1;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(false, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(true, ip, port);
    }
    socket_t socket() const override { return sock_; }

    const std::string& Written() const { return written_; }

private:
    void Address(bool local, std::string& ip, int& port) const {
        ip.clear();
        port = 0;
        sockaddr_storage address = {};
        socklen_t length = sizeof address;
        sockaddr* generic = reinterpret_cast<sockaddr*>(&address);
        if (sock_ == INVALID_SOCKET || (local ? getsockname(sock_, generic, &length)
                                              : getpeername(sock_, generic, &length)) != 0) {
            return;
        }
        char text[INET6_ADDRSTRLEN] = "";
        if (address.ss_family == AF_INET) {
            const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(&address);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    std::string head_;
    size_t at_ = 0;
    std::string rest_;
    size_t restAt_ = 0;
    socket_t sock_;
    Clock::time_point deadline_;
    const FramingLimits& limits_;
    size_t body_ = 0;  // bytes read after the head
    std::string written_;
};

}  // namespace

HeadCheck CheckHead(const std::string& head, const FramingLimits& limits) {
    if (head.size() > limits.headBytes) {
        return Refused(431, "the request's head is larger than " +
                                std::to_string(limits.headBytes >> 10) + " KiB");
    }
    // httplib ends a line at a bare LF too: one inside a header would be a
    // header these checks never saw.
    const size_t first = head.find("\r\n");
    if (first == std::string::npos || head.size() < first + 4 ||
        head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        return Refused(400, "the request's head is not complete");
    }
    for (size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        const bool lineEnd = c == '\r' && i + 1 < head.size() && head[i + 1] == '\n';
        const bool afterCr = c == '\n' && i > 0 && head[i - 1] == '\r';
        if (c == '\0' || (c == '\r' && !lineEnd) || (c == '\n' && !afterCr)) {
            return Refused(400, "the request's head holds a NUL or a bare line end");
        }
    }
    static const std::set<std::string> SINGLE = {"host", "origin", "content-length",
                                                 "transfer-encoding", "content-type"};
    std::set<std::string> seen;
    HeadCheck check;
    check.head = head.substr(0, first + 2);
    size_t count = 0;
    bool length = false;
    bool chunked = false;
    for (size_t start = first + 2; start + 2 < head.size();) {
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end - start);
        start = end + 2;
        if (++count > limits.headers) {
            return Refused(431, "the request has more than " + std::to_string(limits.headers) +
                                    " header lines");
        }
        const size_t colon = line.find(':');
        if (line[0] == ' ' || line[0] == '\t') {
            return Refused(400, "a header line is folded onto the one before");
        }
        if (colon == std::string::npos || colon == 0 || line.find_first_of(" \t") < colon) {
            return Refused(400, "a header line has no name");
        }
        const std::string name = Lower(line.substr(0, colon));
        const std::string value = Trimmed(line.substr(colon + 1));
        if (SINGLE.count(name) != 0 && !seen.insert(name).second) {
            return Refused(400, "more than one " + line.substr(0, colon) + " header");
        }
        if (name == "content-length") {
            if (value.empty() || value.size() > 18 ||
                value.find_first_not_of("0123456789") != std::string::npos) {
                return Refused(400, "Content-Length is not a decimal number");
            }
            if (std::stoull(value) > limits.bodyBytes) {
                return Refused(413, "the body is larger than " +
                                        std::to_string(limits.bodyBytes >> 20) + " MiB");
            }
            length = true;
        } else if (name == "transfer-encoding") {
            if (Lower(value) != "chunked") {
                return Refused(400, "Transfer-Encoding other than chunked");
            }
            chunked = true;
        } else if (name == "content-encoding" && Lower(value) != "identity") {
            return Refused(415, "request bodies are taken uncompressed only");
        }
        // A range of an answer asked for many times over would multiply it.
        if (name == "range" || name == "if-range") {
            continue;
        }
        // Answers go out uncompressed: the library would compress every
        // State with brotli at its slowest setting, some 9 ms a request
        // where the whole answer otherwise takes 1; on the machine or the
        // network the studio serves, that is lost time. Frames carry their
        // own deflate.
        if (name == "accept-encoding") {
            continue;
        }
        check.head += line + "\r\n";
    }
    if (length && chunked) {
        return Refused(400, "both Content-Length and Transfer-Encoding");
    }
    check.head += "\r\n";
    return check;
}

// The server's task queue: a thread for each connection it takes, and a
// refusal at once, on the listening thread, for one beyond the cap.
class FramedServer::Pool : public httplib::TaskQueue {
public:
    explicit Pool(FramedServer& server) : server_(server), threads_(server.limits_.connections) {}

    void enqueue(std::function<void()> fn) override {
        if (server_.connections_.fetch_add(1) >= server_.limits_.connections) {
            refusing = true;
            fn();
            refusing = false;
            --server_.connections_;
            return;
        }
        threads_.enqueue([this, fn] {
            fn();
            --server_.connections_;
        });
    }
    void shutdown() override { threads_.shutdown(); }

private:
    FramedServer& server_;
    httplib::ThreadPool threads_;
};

FramedServer::FramedServer(const FramingLimits& limits) : limits_(limits) {
    new_task_queue = [this] { return new Pool(*this); };
    set_payload_max_length(limits.bodyBytes);
    // One request a connection: an idle connection holds no thread.
    set_keep_alive_max_count(1);
}

void FramedServer::WidenBacklog() {
    ::listen(svr_sock_.load(), (int)limits_.connections);
}

int FramedServer::BodyRefusal() {
    return bodyRefusal;
}

bool FramedServer::process_and_close_socket(socket_t sock) {
    bodyRefusal = 0;
    if (refusing) {
        PrepareConnection(sock);
        Refuse(sock, 503, "too many connections; try again", 0);
        CloseSocket(sock);
        return true;
    }
    PrepareConnection(sock);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits_.requestMs);
    std::string buffered;
    size_t end = 0;
    const int read = ReadHead(sock, deadline, limits_, &buffered, &end);
    HeadCheck check;
    if (read == 408) {
        check = Refused(
            408, "the request did not arrive within " + std::to_string(limits_.requestMs) + " ms");
    } else if (read == 431) {
        check = Refused(431, "the request's head is larger than " +
                                 std::to_string(limits_.headBytes >> 10) + " KiB");
    } else if (read == 0) {
        check = CheckHead(buffered.substr(0, end), limits_);
    }
    if (read >= 0 && check.status != 0) {
        Refuse(sock, check.status, check.error, DRAIN_MS);
    } else if (read == 0) {
        FramedStream stream(check.head, buffered.substr(end), sock, deadline, limits_);
        bool closed = false;
        process_request(stream, true, closed, nullptr);
    }
    ShutdownSocket(sock, true);
    CloseSocket(sock);
    bodyRefusal = 0;
    return true;
}

std::string FramedServer::Answer(const std::string& bytes) {
    bodyRefusal = 0;
    const size_t blank = bytes.find("\r\n\r\n");
    const size_t end = blank == std::string::npos ? bytes.size() : blank + 4;
    HeadCheck check = CheckHead(bytes.substr(0, end), limits_);
    if (check.status != 0) {
        return Refusal(check.status, check.error);
    }
    FramedStream stream(check.head, bytes.substr(end), INVALID_SOCKET, Clock::now(), limits_);
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    bodyRefusal = 0;
    return stream.Written();
}

}  // namespace studio
