#include <winsock2.h>

#include <algorithm>

#include "tools/explode-studio/SocketCalls.h"

namespace studio {

namespace {

// A call's count is an int.
const size_t MOST_PER_CALL = 1 << 30;

long Result(int done) {
    if (done == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        return error == WSAEWOULDBLOCK || error == WSAEINTR ? SOCKET_AGAIN : -1;
    }
    return done;
}

}  // namespace

// Winsock has no flag for a call that must not block: the socket is made
// non-blocking instead. No signal comes of a closed peer.
void PrepareConnection(socket_t sock) {
    u_long nonBlocking = 1;
    ioctlsocket(sock, FIONBIO, &nonBlocking);
}

int PollSocket(socket_t sock, Await what, int waitMs) {
    WSAPOLLFD entry = {};
    entry.fd = sock;
    entry.events = what == Await::READ ? POLLRDNORM : POLLWRNORM;
    const int ready = WSAPoll(&entry, 1, waitMs);
    return ready == SOCKET_ERROR ? (WSAGetLastError() == WSAEINTR ? (int)SOCKET_AGAIN : -1) : ready;
}

long SendNow(socket_t sock, const char* bytes, size_t size) {
    return Result(send(sock, bytes, (int)std::min(size, MOST_PER_CALL), 0));
}

long ReceiveNow(socket_t sock, char* bytes, size_t size) {
    return Result(recv(sock, bytes, (int)std::min(size, MOST_PER_CALL), 0));
}

void ShutdownSocket(socket_t sock, bool both) {
    shutdown(sock, both ? SD_BOTH : SD_SEND);
}

void CloseSocket(socket_t sock) {
    closesocket(sock);
}

bool AddressInUse() {
    return WSAGetLastError() == WSAEADDRINUSE;
}

}  // namespace studio
