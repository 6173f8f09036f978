#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/explode-studio/SocketCalls.h"

namespace studio {

namespace {

long Result(ssize_t done) {
    if (done < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return SOCKET_AGAIN;
    }
    return (long)done;
}

}  // namespace

void PrepareConnection(socket_t) {}

int PollSocket(socket_t sock, Await what, int waitMs) {
    pollfd entry = {sock, (short)(what == Await::READ ? POLLIN : POLLOUT), 0};
    const int ready = poll(&entry, 1, waitMs);
    return ready < 0 && errno == EINTR ? (int)SOCKET_AGAIN : ready;
}

long SendNow(socket_t sock, const char* bytes, size_t size) {
    return Result(send(sock, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

long ReceiveNow(socket_t sock, char* bytes, size_t size) {
    return Result(recv(sock, bytes, size, MSG_DONTWAIT));
}

void ShutdownSocket(socket_t sock, bool both) {
    shutdown(sock, both ? SHUT_RDWR : SHUT_WR);
}

void CloseSocket(socket_t sock) {
    close(sock);
}

void SetListeningOptions(socket_t sock) {
    // httplib's default also sets SO_REUSEPORT, which lets a second server
    // listen on the same port and take every other connection. SO_REUSEADDR
    // alone only lets a restart bind while old connections linger.
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes));
}

bool AddressInUse(const std::string&, int) {
    return errno == EADDRINUSE;
}

}  // namespace studio
