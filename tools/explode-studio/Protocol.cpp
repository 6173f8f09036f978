// Framing of the worker protocol over blocking pipes, with a deadline on reads.
#include "tools/explode-studio/Protocol.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <chrono>

namespace studio {

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= (size_t)written;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

ReadStatus ReadAll(int fd, char* data, size_t size, Clock::time_point deadline, bool limited) {
    while (size > 0) {
        int wait = -1;
        if (limited) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return ReadStatus::TIMEOUT;
            }
            wait = (int)left.count();
        }
        pollfd ready = {fd, POLLIN, 0};
        int polled = poll(&ready, 1, wait);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled < 0) {
            return ReadStatus::BROKEN;
        }
        if (polled == 0) {
            continue;  // the deadline is checked above
        }
        ssize_t got = read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return ReadStatus::BROKEN;
        }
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
    return WriteAll(fd, reinterpret_cast<const char*>(frame), sizeof frame) &&
           WriteAll(fd, message.header.data(), message.header.size()) &&
           WriteAll(fd, message.body.data(), message.body.size());
}

ReadStatus ReadMessage(int fd, Message* message, int timeoutMs) {
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint32_t frame[2];
    ReadStatus status =
        ReadAll(fd, reinterpret_cast<char*>(frame), sizeof frame, deadline, limited);
    if (status != ReadStatus::OK) {
        return status;
    }
    if (frame[0] > MAX_MESSAGE_HEADER_BYTES || frame[1] > MAX_MESSAGE_BODY_BYTES) {
        return ReadStatus::BROKEN;
    }
    message->header.resize(frame[0]);
    message->body.resize(frame[1]);
    status = ReadAll(fd, &message->header[0], frame[0], deadline, limited);
    if (status == ReadStatus::OK) {
        status = ReadAll(fd, &message->body[0], frame[1], deadline, limited);
    }
    return status;
}

}  // namespace studio
