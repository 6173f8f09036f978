// The server and a worker talk over a pair of pipes in messages: an 8-byte
// frame (header and body lengths, native byte order: both ends are one
// program on one machine), a JSON header, then an optional binary body
// (pixels, an encoded file).
#ifndef STUDIO_PROTOCOL_H
#define STUDIO_PROTOCOL_H

#include <stdint.h>

#include <string>

namespace studio {

// The largest lengths a frame may give: a header is a few kilobytes, a body
// at most an export of the largest view. A frame beyond them is not one of ours.
const uint32_t MAX_MESSAGE_HEADER_BYTES = 16u << 20;
const uint32_t MAX_MESSAGE_BODY_BYTES = 1024u << 20;

struct Message {
    std::string header;  // JSON text
    std::string body;    // bytes; often empty
};

enum class ReadStatus {
    OK,
    END,      // the other end closed the pipe (a worker that died)
    TIMEOUT,  // nothing complete before the deadline
    BROKEN,   // a read error or a frame too large to be one of ours
};

// False when the pipe is closed or fails.
bool WriteMessage(int fd, const Message& message);
// Waits at most `timeoutMs` for a whole message (-1: without limit).
ReadStatus ReadMessage(int fd, Message* message, int timeoutMs);

}  // namespace studio

#endif
