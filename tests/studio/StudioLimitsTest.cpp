// The smaller promises: wrong-typed and out-of-range values refused, names
// in Content-Disposition encoded, and IPv6 hosts.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/studio/StudioFixture.h"
#include "tools/explode-studio/WorkspaceFiles.h"

namespace test {
namespace {

namespace fs = std::filesystem;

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
        const char* plain;    // the quoted form: printable ASCII, '"' and '\\' made '_'
        const char* encoded;  // the UTF-8 form: every byte but a token's in %XX
    };
    const Case cases[] = {
        {"say \"hi\" \xc3\xa9", "say _hi_ __", "say%20%22hi%22%20%C3%A9"},
        // Windows allows no quote in a name: its own marks in their place.
        {"say 'hi' \xc3\xa9;%", "say 'hi' __;%", "say%20%27hi%27%20%C3%A9%3B%25"},
    };
    StartServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!studio::NameAllowed(c.name + ".txt")) {
            continue;  // a name this system's files cannot have
        }
        // By the path itself: a narrow name would be the code page's on Windows.
        std::ofstream(Workspace() / fs::u8path(c.name + ".txt"), std::ios::binary)
            << ReadFile(Workspace() / "smoke.txt");
        const std::string id = NewSession(c.name + ".txt");
        // As sent: httplib's client would decode the header's value.
        const std::string trace = Server().Answer(
            "GET " + SessionPath(id) +
            "/export/trace HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port()) + "\r\n\r\n");
        EXPECT_NE(trace.find(std::string("\r\nContent-Disposition: attachment; filename=\"") +
                             c.plain + ".csv\"; filename*=UTF-8''" + c.encoded + ".csv\r\n"),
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
