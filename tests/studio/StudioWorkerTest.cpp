// Workers: a plug-in that crashes or hangs takes its own session into the
// state `error`, never the server or another session, and a restart brings
// back the last good settings; sessions run side by side and are capped.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/studio/StudioFixture.h"

namespace test {
namespace {

// Runs the server with the fault plug-in as its module. The deadline of 3000 ms is what the text
// `within 3 s` in the test below comes from, so the two change together.
class StudioWorkerTest : public StudioTest {
protected:
    void SetUp() override {
        StudioTest::SetUp();
        studio::StudioOptions options = Options();
        options.modulePath = KIV_FAULT_PLUGIN_PATH;
        options.deadlineMs = 3000;
        StartServer(options);
    }
};

TEST_F(StudioWorkerTest, ACrashOrAHangIsReportedAndRestartedFrom) {
    const std::string id = NewSession("smoke.txt");
    const std::string other = NewSession("fireball.txt");
    const std::string path = SessionPath(id);
    // This is the last good setting: after each fault the restart must bring back 2, not the
    // effect file's own size.
    ASSERT_EQ(Post(path + "/param", {{"name", "size"}, {"value", "2"}}).status, 200);
    // The module's own extra parameter is offered too.
    EXPECT_EQ(Param(Get(path).body, "fault")["kind"], "integer");
    // Kept to be compared byte for byte with the same frame after each restart.
    Answer good = Get(path + "/frame?age=300");

    struct Fault {
        const char* value;
        int status;
        const char* message;
    };
    // Both faults hit the same session in turn, so the second also shows that a restarted session
    // can fail and be restarted again. Fault 2 is answered only when the deadline has passed.
    for (const Fault& fault : {Fault{"1", 500, ""}, Fault{"2", 504, "did not answer within 3 s"}}) {
        Answer crash = Post(path + "/param", {{"name", "fault"}, {"value", fault.value}});
        EXPECT_EQ(crash.status, fault.status) << crash.bytes;
        EXPECT_EQ(crash.body.value("doing", ""), std::string("setting fault to ") + fault.value);
        EXPECT_NE(crash.Error().find(fault.message), std::string::npos) << crash.bytes;

        Answer state = Get(path);
        EXPECT_EQ(state.body["state"], "error");
        EXPECT_EQ(state.body["error"]["doing"], std::string("setting fault to ") + fault.value);
        // A session in the state `error` refuses frames with 409 until it is restarted.
        EXPECT_EQ(Get(path + "/frame?age=300").status, 409);
        // The other session and the server carry on.
        EXPECT_EQ(Get(SessionPath(other) + "/frame?age=100").status, 200);
        EXPECT_EQ(Get("/api/info").status, 200);

        Answer restarted = Post(path + "/restart");
        ASSERT_EQ(restarted.status, 200) << restarted.bytes;
        EXPECT_EQ(restarted.body["state"], "ready");
        EXPECT_EQ(Param(restarted.body, "size")["text"], "2.00000");
        // The setting that failed must not come back with the others, or the restart would run
        // into the same fault.
        EXPECT_EQ(Param(restarted.body, "fault")["text"], "0");
        EXPECT_TRUE(Get(path + "/frame?age=300").bytes == good.bytes);
    }
}

TEST_F(StudioTest, SessionsRunSideBySideAndAreCapped) {
    studio::StudioOptions options = Options();
    options.maxSessions = 8;
    StartServer(options);
    const int count = 8;
    // Sized before the threads start, and each thread writes only its own element, so these need
    // no lock; `failures` is shared by all and is atomic.
    std::vector<std::string> ids(count);
    std::vector<std::string> frames(count);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            Answer created = Post("/api/sessions", {{"effect", "smoke.txt"}});
            if (created.status != 201) {
                ++failures;
                return;
            }
            ids[i] = created.body["id"];
            const std::string path = SessionPath(ids[i]);
            // Even sessions grow their smoke; each reads frames while the others do.
            if (Put(path + "/view", {{"width", 64}, {"height", 64}}).status != 200 ||
                Post(path + "/param", {{"name", "size"}, {"value", i % 2 == 0 ? "3" : "4"}})
                        .status != 200) {
                ++failures;
            }
            // The ages run 0, 33 and so on to 594, and `frames[i]` is left with the last of them.
            for (int age = 0; age <= 600; age += 33) {
                Answer frame = Get(path + "/frame?age=" + std::to_string(age));
                failures += frame.status == 200 ? 0 : 1;
                frames[i] = frame.bytes;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // Sessions 2, 4 and 6 must match session 0 and the odd ones session 1, as they share a size.
    // Sizes 3 and 4 must then differ, or the match would prove nothing about sessions keeping
    // their settings apart.
    for (int i = 2; i < count; ++i) {
        EXPECT_TRUE(frames[i] == frames[i % 2]) << "session " << i;
    }
    EXPECT_FALSE(frames[0] == frames[1]);
    // The eight sessions are still open, so a ninth is over the cap; deleting one makes room
    // again.
    Answer refused = Post("/api/sessions", {{"effect", nullptr}});
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.Error().find("too many sessions"), std::string::npos);
    EXPECT_EQ(Request("DELETE", SessionPath(ids[0])).status, 204);
    EXPECT_EQ(Post("/api/sessions", {{"effect", nullptr}}).status, 201);
}

TEST_F(StudioTest, IdleSessionsAreRemoved) {
    studio::StudioOptions options = Options();
    // With a limit of 0 seconds a short wait is enough for the session to count as idle, and the
    // sweep is called by hand rather than waited for.
    options.idleSeconds = 0;
    StartServer(options);
    const std::string id = NewSession(nullptr);
    EXPECT_EQ(Server().SessionCount(), 1u);
    usleep(20000);
    Server().Sweep();
    EXPECT_EQ(Server().SessionCount(), 0u);
    EXPECT_EQ(Get(SessionPath(id)).status, 404);
}

}  // namespace
}  // namespace test
