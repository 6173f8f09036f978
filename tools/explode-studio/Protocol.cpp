// Framing of the worker protocol over the pipes (Pipes.h), with a deadline on reads.
#include "tools/explode-studio/Protocol.h"

#include <stdint.h>

#include <chrono>

#include "tools/explode-studio/Pipes.h"

namespace studio {

namespace {

using Clock = std::chrono::steady_clock;

// Fills the whole buffer from as many reads as it takes. The deadline is a point in time, so a
// sender that trickles bytes cannot extend it.
ReadStatus ReadAll(int fd, char* data, size_t size, Clock::time_point deadline, bool limited) {
    while (size > 0) {
        int wait = -1;
        if (limited) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Whole milliseconds are counted, so less than one left is already a timeout; passing
            // 0 on would only spin.
            if (left.count() <= 0) {
                return ReadStatus::TIMEOUT;
            }
            wait = (int)left.count();
        }
        long got = ReadPipe(fd, data, size, wait);
        if (got == PIPE_NOTHING_YET) {
            continue;  // the deadline is checked above
        }
        if (got < 0) {
            return ReadStatus::BROKEN;
        }
        // This is also the result when the pipe closes in the middle of a message.
        if (got == 0) {
            return ReadStatus::END;
        }
        data += got;
        size -= (size_t)got;
    }
    return ReadStatus::OK;
}

}  // namespace

bool WriteMessage(int fd, const Message& message) {
    uint32_t frame[2] = {(uint32_t)message.header.size(), (uint32_t)message.body.size()};
    return WritePipe(fd, reinterpret_cast<const char*>(frame), sizeof frame) &&
           WritePipe(fd, message.header.data(), message.header.size()) &&
           WritePipe(fd, message.body.data(), message.body.size());
}

ReadStatus ReadMessage(int fd, Message* message, int timeoutMs) {
    const bool limited = timeoutMs >= 0;
    // With -1 this lies in the past, but `limited` is false then and ReadAll does not look at it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint32_t frame[2];
    ReadStatus status =
        ReadAll(fd, reinterpret_cast<char*>(frame), sizeof frame, deadline, limited);
    if (status != ReadStatus::OK) {
        return status;
    }
    // Checked before the resizes, or a garbled frame could ask for up to 4 GiB twice.
    if (frame[0] > MAX_MESSAGE_HEADER_BYTES || frame[1] > MAX_MESSAGE_BODY_BYTES) {
        return ReadStatus::BROKEN;
    }
    message->header.resize(frame[0]);
    message->body.resize(frame[1]);
    // An empty part has size 0, for which ReadAll gives OK without touching the pipe.
    status = ReadAll(fd, &message->header[0], frame[0], deadline, limited);
    if (status == ReadStatus::OK) {
        status = ReadAll(fd, &message->body[0], frame[1], deadline, limited);
    }
    return status;
}

}  // namespace studio
