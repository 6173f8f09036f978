// The worker protocol's framing over a pipe: a message that arrives in
// pieces is read whole, a frame longer than any of ours is refused before
// anything is allocated for it, a writer that closes or stalls part-way
// ends the read as END or TIMEOUT, and the deadline covers the whole
// message, not each piece.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tools/explode-studio/Pipes.h"
#include "tools/explode-studio/Protocol.h"

namespace {

using studio::Message;
using studio::ReadMessage;
using studio::ReadStatus;

// A pipe whose ends close with it.
class Pipe {
public:
    Pipe() { EXPECT_TRUE(studio::MakePipe(ends_)); }
    ~Pipe() {
        CloseWriter();
        studio::ClosePipe(ends_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int Reader() const { return ends_[0]; }
    int Writer() const { return ends_[1]; }
    void CloseWriter() {
        if (ends_[1] >= 0) {
            studio::ClosePipe(ends_[1]);
            ends_[1] = -1;
        }
    }

private:
    int ends_[2] = {-1, -1};
};

// The bytes WriteMessage puts on the pipe for `message`.
std::string Framed(const Message& message) {
    Pipe pipe;
    std::string bytes;
    std::thread writer([&] {
        EXPECT_TRUE(studio::WriteMessage(pipe.Writer(), message));
        pipe.CloseWriter();
    });
    char buffer[4096];
    for (long got; (got = studio::ReadPipe(pipe.Reader(), buffer, sizeof buffer, -1)) > 0;) {
        bytes.append(buffer, (size_t)got);
    }
    writer.join();
    return bytes;
}

// A frame giving these lengths, in the protocol's native byte order.
std::string Frame(uint32_t headerBytes, uint32_t bodyBytes) {
    const uint32_t frame[2] = {headerBytes, bodyBytes};
    return std::string(reinterpret_cast<const char*>(frame), sizeof frame);
}

void WriteBytes(int fd, const std::string& bytes) {
    EXPECT_TRUE(studio::WritePipe(fd, bytes.data(), bytes.size()));
}

const Message SAMPLE = {"{\"op\":\"frame\",\"age\":300}", std::string("\0\x01\xFFpixels", 9)};

// Whatever the pieces the bytes come in, and however long between them,
// the message read is the one written.
TEST(WorkerProtocol, AMessageInPiecesIsReadWhole) {
    const std::string bytes = Framed(SAMPLE);
    ASSERT_EQ(bytes.size(), 8 + SAMPLE.header.size() + SAMPLE.body.size());
    struct Case {
        const char* name;
        std::vector<size_t> cuts;  // offsets where a piece ends
    };
    const Case cases[] = {
        {"the frame split", {3}},   {"frame and header apart", {8, 8 + SAMPLE.header.size()}},
        {"the header split", {20}}, {"the body split", {bytes.size() - 4}},
        {"byte by byte", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> cuts = c.cuts;
        if (cuts.empty()) {
            for (size_t at = 1; at < bytes.size(); ++at) {
                cuts.push_back(at);
            }
        }
        cuts.push_back(bytes.size());
        Pipe pipe;
        std::thread writer([&] {
            size_t from = 0;
            for (size_t cut : cuts) {
                WriteBytes(pipe.Writer(), bytes.substr(from, cut - from));
                from = cut;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        Message received;
        EXPECT_EQ(ReadMessage(pipe.Reader(), &received, 60000), ReadStatus::OK);
        writer.join();
        EXPECT_EQ(received.header, SAMPLE.header);
        EXPECT_EQ(received.body, SAMPLE.body);
    }
}

// Lengths past the limits are refused from the frame alone: nothing else
// has been written, and the read does not wait for it.
TEST(WorkerProtocol, AnOversizedFrameIsBroken) {
    struct Case {
        const char* name;
        uint32_t headerBytes, bodyBytes;
    };
    const Case cases[] = {
        {"header one past the limit", studio::MAX_MESSAGE_HEADER_BYTES + 1, 0},
        {"body one past the limit", 2, studio::MAX_MESSAGE_BODY_BYTES + 1},
        {"both the largest a frame can say", UINT32_MAX, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        WriteBytes(pipe.Writer(), Frame(c.headerBytes, c.bodyBytes));
        Message received;
        // A deadline, so that a read that waits for the rest fails instead of hanging.
        EXPECT_EQ(ReadMessage(pipe.Reader(), &received, 5000), ReadStatus::BROKEN);
    }
}

// A header of the largest length allowed is still a message.
TEST(WorkerProtocol, AHeaderAtTheLimitIsRead) {
    const Message large = {std::string(studio::MAX_MESSAGE_HEADER_BYTES, 'h'), "b"};
    Pipe pipe;
    std::thread writer([&] {
        EXPECT_TRUE(studio::WriteMessage(pipe.Writer(), large));
        pipe.CloseWriter();
    });
    Message received;
    EXPECT_EQ(ReadMessage(pipe.Reader(), &received, 60000), ReadStatus::OK);
    // What a refused read left, so that the writer can finish.
    char rest[4096];
    while (studio::ReadPipe(pipe.Reader(), rest, sizeof rest, -1) > 0) {
    }
    writer.join();
    EXPECT_TRUE(received.header == large.header);
    EXPECT_EQ(received.body, "b");
}

// A writer that stops part-way: END once it closes its end, TIMEOUT while
// it keeps it open.
TEST(WorkerProtocol, AMessageCutShortEndsOrTimesOut) {
    const std::string bytes = Framed(SAMPLE);
    const size_t cuts[] = {0, 5, 8, 8 + SAMPLE.header.size() / 2, bytes.size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE("after " + std::to_string(cut) + " bytes");
        for (bool closed : {true, false}) {
            Pipe pipe;
            WriteBytes(pipe.Writer(), bytes.substr(0, cut));
            if (closed) {
                pipe.CloseWriter();
            }
            Message received;
            EXPECT_EQ(ReadMessage(pipe.Reader(), &received, closed ? -1 : 50),
                      closed ? ReadStatus::END : ReadStatus::TIMEOUT);
        }
    }
}

// Bytes that keep coming, too slowly to make a message in time: the
// deadline is the whole message's, so the read ends at it.
TEST(WorkerProtocol, TheDeadlineCoversTheWholeMessage) {
    const std::string bytes = Framed(SAMPLE);
    Pipe pipe;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (size_t at = 0; at < bytes.size() && !stop; ++at) {
            WriteBytes(pipe.Writer(), bytes.substr(at, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Each byte comes well within the deadline; the message, in about a
    // second, does not.
    Message received;
    EXPECT_EQ(ReadMessage(pipe.Reader(), &received, 200), ReadStatus::TIMEOUT);
    stop = true;
    writer.join();
}

}  // namespace
