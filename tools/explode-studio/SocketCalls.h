// The socket calls the server's framing makes itself, as each system
// spells them (httplib's socket_t: a descriptor, or a Winsock SOCKET):
// waits, sends and receives that never block, shutdown and close. One
// source file per system implements them.
#ifndef STUDIO_SOCKET_CALLS_H
#define STUDIO_SOCKET_CALLS_H

#include <stddef.h>

#include <string>

#include <httplib.h>

namespace studio {

// What a call gives when it would have to wait, or a signal interrupted it.
const long SOCKET_AGAIN = -2;

// What a wait is for: bytes to read, or room to write.
enum class Await { READ, WRITE };

// Before the first of the calls below on a connection.
void PrepareConnection(socket_t sock);
// Waits at most `waitMs` for `what`: above 0 when it came, 0 when not, -1
// on an error, or SOCKET_AGAIN.
int PollSocket(socket_t sock, Await what, int waitMs);
// Sends what the socket takes at once of `size` bytes: the count, -1 on
// an error or a closed peer, or SOCKET_AGAIN.
long SendNow(socket_t sock, const char* bytes, size_t size);
// Receives what is there, up to `size` bytes: the count, 0 when the peer
// closed, -1 on an error, or SOCKET_AGAIN.
long ReceiveNow(socket_t sock, char* bytes, size_t size);
// shutdown: of sending only, or of both directions.
void ShutdownSocket(socket_t sock, bool both);
void CloseSocket(socket_t sock);
// The options of a listening socket, before its bind: a restart binds
// while old connections linger, and a second server is refused the port
// rather than let share or take it.
void SetListeningOptions(socket_t sock);
// After a bind of `host` and `port` failed: whether the address was in use.
bool AddressInUse(const std::string& host, int port);

}  // namespace studio

#endif
