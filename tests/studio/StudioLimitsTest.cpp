// The smaller promises: wrong-typed and out-of-range values refused, names
// in Content-Disposition encoded, and IPv6 hosts.
#include <gtest/gtest.h>

#include "tests/studio/StudioFixture.h"
#include "tools/explode-studio/WorkspaceFiles.h"

namespace test {
namespace {

TEST_F(StudioTest, WrongTypesAndValuesOutOfRangeAreRefused) {
    StartServer();
    const std::string id = NewSession("smoke.txt");
    struct Case {
        const char* what;
        const char* method;
        const char* route;
        std::string body;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"take of a number", "POST", "/reload", R"({"take": 1})", "take"},
        {"an integer past 64 bits", "POST", "/param",
         R"({"name": "duration", "value": 18446744073709551615})", "duration"},
        {"an integer past 32 bits", "POST", "/param",
         R"({"name": "duration", "value": 4294967296})", "duration"},
        {"unknown camera key", "PUT", "/view", R"({"camera": {"zoom": 2}})", "view.camera.zoom"},
        {"unknown events key", "PUT", "/view", R"({"events": {"speed": 2}})", "view.events.speed"},
    };
    for (const Case& c : cases) {
        Answer answer = Request(c.method, SessionPath(id) + c.route, c.body);
        EXPECT_EQ(answer.status, 400) << c.what << ": " << answer.bytes;
        EXPECT_NE(answer.Error().find(c.error), std::string::npos)
            << c.what << ": " << answer.bytes;
    }
    EXPECT_NE(Param(Get(SessionPath(id)).body, "duration")["text"], "-1");
}

TEST_F(StudioTest, ExportNamesAreEncodedInContentDisposition) {
    struct Case {
        std::string name;
        const char* disposition;
    };
    // Windows' names hold no quote, so there the second one stands for both.
    const std::vector<Case> cases = {
        {"say \"hi\" \xc3\xa9",
         "filename=\"say _hi_ __.csv\"; "
         "filename*=UTF-8''say%20%22hi%22%20%C3%A9.csv"},
        {"say 'hi' \xc3\xa9",
         "filename=\"say 'hi' __.csv\"; filename*=UTF-8''say%20%27hi%27%20%C3%A9.csv"},
    };
    StartServer();
    for (const Case& c : cases) {
        if (!studio::NameAllowed(c.name + ".txt")) {
            continue;
        }
        WriteFile(Workspace() / std::filesystem::u8path(c.name + ".txt"),
                  ReadFile(Workspace() / "smoke.txt"));
        const std::string id = NewSession(c.name + ".txt");
        // As sent: httplib's client would decode the header's value.
        const std::string trace = Server().Answer(
            "GET " + SessionPath(id) +
            "/export/trace HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port()) + "\r\n\r\n");
        EXPECT_NE(trace.find("\r\nContent-Disposition: attachment; " + std::string(c.disposition) +
                             "\r\n"),
                  std::string::npos)
            << trace.substr(0, 400);
    }
}

TEST_F(StudioTest, AnIpv6HostIsTakenInBrackets) {
    studio::StudioOptions options = Options();
    options.host = "::1";
    StartServer(options);
    httplib::Client client("::1", Port());
    const std::string bracketed = "[::1]:" + std::to_string(Port());
    auto info = client.Get("/api/info", {{"Host", bracketed}});
    ASSERT_TRUE(info) << "no IPv6 loopback here";
    EXPECT_EQ(info->status, 200) << info->body;
    auto post =
        client.Post("/api/sessions", {{"Host", bracketed}, {"Origin", "http://" + bracketed}}, "{}",
                    "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 201) << post->body;
    EXPECT_EQ(studio::UrlHost("::1"), "[::1]");
    EXPECT_EQ(studio::UrlHost("127.0.0.1"), "127.0.0.1");
}

}  // namespace
}  // namespace test
