// The studio as a program of its own: started without standard input,
// output or error it serves sessions, and killed, as a crash or the user
// would end it, it takes every worker with it, a hung one too (which no
// closed pipe would end).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/studio/StudioFixture.h"
#include "tests/studio/StudioProcesses.h"

namespace test {
namespace {

TEST_F(StudioTest, AServerKilledLeavesNoWorkerBehind) {
    const int port = FreePort();
    const std::string portText = std::to_string(port);
    ProgramRun server(KIV_STUDIO_PROGRAM, {"--workspace", Workspace().string(), "--port", portText,
                                           "--module", KIV_FAULT_PLUGIN_PATH});
    ASSERT_TRUE(server.Started());
    std::string body;
    const int status = PostSessionWhenUp(port, "smoke.txt", &body);
    ASSERT_EQ(status, 201) << body;
    const std::string id = json::parse(body)["id"];
    std::thread hang([&] {
        httplib::Client hanging("127.0.0.1", port);
        hanging.set_read_timeout(5, 0);
        hanging.Post(("/api/sessions/" + id + "/param").c_str(),
                     {{"Host", "127.0.0.1:" + portText}}, "{\"name\": \"fault\", \"value\": 2}",
                     "application/json");
    });
    // Time for the request to reach the worker, which then hangs.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<long> workers = server.Children();
    ASSERT_FALSE(workers.empty());
    server.Kill();
    hang.join();
    for (long worker : workers) {
        EXPECT_TRUE(EndsWithin(worker, 10000)) << "worker " << worker << " still runs";
    }
}

}  // namespace
}  // namespace test
