// Arbitrary bytes as one request to the studio's server, without a socket:
// through the framing checks, httplib's parser and the routes. Every
// request gets a whole HTTP answer with a status, and none starts a worker
// (the server takes no session), so what runs is the server's own code.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "tools/explode-studio/StudioServer.h"

namespace {

studio::StudioServer& Server() {
    static std::unique_ptr<studio::StudioServer> server;
    if (server == nullptr) {
        const std::string workspace = fuzz::ScratchFolder() + "/workspace";
        std::filesystem::create_directories(workspace);
        test::WriteFileBytes(workspace + "/smoke.txt", "duration = 900\nsize = 2\n");
        studio::StudioOptions options;
        options.workspace = workspace;
        options.webFolder = workspace;
        options.workerProgram = "/nonexistent";
        options.maxSessions = 0;
        server = std::make_unique<studio::StudioServer>(options);
    }
    return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer =
        Server().Answer(std::string(reinterpret_cast<const char*>(data), size));
    if (!answer.empty()) {
        FUZZ_CHECK(answer.compare(0, 9, "HTTP/1.1 ") == 0 && answer.size() >= 12,
                   answer.substr(0, 80));
        const int status = std::stoi(answer.substr(9, 3));
        FUZZ_CHECK(status >= 200 && status < 600, answer.substr(0, 80));
        // Without a worker nothing may fail inside the server.
        FUZZ_CHECK(status != 500, answer.substr(0, 300));
    }
    return 0;
}
