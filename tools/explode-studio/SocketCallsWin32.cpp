#include <winsock2.h>
#include <ws2tcpip.h>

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

void SetListeningOptions(socket_t sock) {
    // SO_REUSEADDR would let a second server bind the port and take its
    // connections; exclusive use refuses that, and Windows binds a restart
    // while old connections linger without any option.
    BOOL yes = TRUE;
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof(yes));
}

// The library's failed bind leaves no error behind it: the address is
// tried again, as the listening socket took it.
bool AddressInUse(const std::string& host, int port) {
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool inUse = false;
    for (addrinfo* at = found; at != nullptr && !inUse; at = at->ai_next) {
        SOCKET sock = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (sock == INVALID_SOCKET) {
            continue;
        }
        SetListeningOptions(sock);
        if (bind(sock, at->ai_addr, (int)at->ai_addrlen) == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            // Another's exclusive use of the port is refused as access.
            inUse = error == WSAEADDRINUSE || error == WSAEACCES;
        }
        closesocket(sock);
    }
    freeaddrinfo(found);
    return inUse;
}

}  // namespace studio
