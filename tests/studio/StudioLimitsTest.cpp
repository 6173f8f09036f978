// The smaller promises: wrong-typed and out-of-range values refused, names
// in Content-Disposition encoded, IPv6 hosts, the worker's memory limit and
// descriptors, and a server started with its standard descriptors closed.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <map>

#include "tests/studio/StudioFixture.h"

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
    const std::string name = "say \"hi\" \xc3\xa9";
    WriteFile(Workspace() / (name + ".txt"), ReadFile(Workspace() / "smoke.txt"));
    StartServer();
    const std::string id = NewSession(name + ".txt");
    // As sent: httplib's client would decode the header's value.
    const std::string trace =
        Server().Answer("GET " + SessionPath(id) + "/export/trace HTTP/1.1\r\nHost: 127.0.0.1:" +
                        std::to_string(Port()) + "\r\n\r\n");
    EXPECT_NE(trace.find("\r\nContent-Disposition: attachment; filename=\"say _hi_ __.csv\"; "
                         "filename*=UTF-8''say%20%22hi%22%20%C3%A9.csv\r\n"),
              std::string::npos)
        << trace.substr(0, 400);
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

int FreePort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    close(sock);
    return ntohs(address.sin_port);
}

// What each descriptor of `pid` is open on, by number.
std::map<int, std::string> OpenDescriptors(pid_t pid) {
    std::map<int, std::string> open;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", code)) {
        open[std::stoi(entry.path().filename().string())] = fs::read_symlink(entry.path(), code);
    }
    return open;
}

// The program itself, started with 0, 1 and 2 closed: sessions work, and
// each worker holds its standard descriptors and its two pipes alone.
TEST_F(StudioTest, StartedWithItsStandardDescriptorsClosedItWorks) {
    const int port = FreePort();
    const std::string portText = std::to_string(port);
    const std::string workspace = Workspace().string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(0);
        close(1);
        close(2);
        execl(KIV_STUDIO_PROGRAM, KIV_STUDIO_PROGRAM, "--workspace", workspace.c_str(), "--port",
              portText.c_str(), "--module", KIV_PLUGIN_PATH, (char*)nullptr);
        _exit(127);
    }
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    const httplib::Headers host = {{"Host", "127.0.0.1:" + portText}};
    int status = 0;
    std::string body;
    for (int tries = 0; tries < 200 && status == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        auto created =
            client.Post("/api/sessions", host, "{\"effect\": \"smoke.txt\"}", "application/json");
        if (created) {
            status = created->status;
            body = created->body;
        }
    }
    EXPECT_EQ(status, 201) << body;
    // The worker is the child of whichever thread served the request.
    pid_t worker = 0;
    std::error_code code;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", code)) {
        std::ifstream children(task.path() / "children");
        children >> worker;
        if (worker > 0) {
            break;
        }
        worker = 0;
    }
    ASSERT_GT(worker, 0);
    // The null device, its two pipes, and what it opened itself (never a socket).
    std::map<int, std::string> open = OpenDescriptors(worker);
    for (int fd : {0, 1, 2}) {
        EXPECT_EQ(open[fd], "/dev/null") << fd;
    }
    for (int fd : {3, 4}) {
        EXPECT_EQ(open[fd].compare(0, 5, "pipe:"), 0) << fd << ": " << open[fd];
    }
    for (const auto& item : open) {
        EXPECT_EQ(item.second.find("socket:"), std::string::npos) << item.first;
    }
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace test
