// Fixture for the studio's server tests: a workspace of its own holding
// the examples, the server on a free loopback port in a thread of the test,
// its workers the built explode-studio, and a cpp-httplib client.
#ifndef TEST_STUDIO_FIXTURE_H
#define TEST_STUDIO_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/support/FileBytes.h"
#include "tests/support/TestFolder.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/explode-studio/SocketCalls.h"
#include "tools/explode-studio/StudioServer.h"

namespace test {

using nlohmann::json;

struct Answer {
    int status = 0;  // 0: no answer
    json body;       // the JSON answer, or null
    std::string bytes;
    httplib::Headers headers;

    std::string Header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
    std::string Error() const { return body.is_object() ? body.value("error", "") : ""; }
};

class StudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test::TestFolder("kivStudio");
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(Workspace());
        std::filesystem::create_directories(Outside());
        for (const auto& entry : std::filesystem::directory_iterator(KIV_EXAMPLES_DIR)) {
            std::filesystem::copy_file(entry.path(), Workspace() / entry.path().filename());
        }
    }

    void TearDown() override {
        StopServer();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path Workspace() const { return root_ / "workspace"; }
    // A folder beside the workspace, which no request may reach.
    std::filesystem::path Outside() const { return root_ / "outside"; }

    studio::StudioOptions Options() const {
        studio::StudioOptions options;
        options.workspace = Workspace().string();
        options.modulePath = KIV_PLUGIN_PATH;
        options.workerProgram = KIV_STUDIO_PROGRAM;
        options.webFolder = KIV_STUDIO_WEB;
        options.port = 0;
        return options;
    }

    void StartServer(const studio::StudioOptions& options) {
        server_ = std::make_unique<studio::StudioServer>(options);
        std::string error;
        ASSERT_TRUE(server_->Bind(&error)) << error;
        port_ = server_->Port();
        thread_ = std::thread([this] { server_->Run(); });
    }
    void StartServer() { StartServer(Options()); }

    void StopServer() {
        if (server_ != nullptr) {
            server_->Stop();
            thread_.join();
            server_.reset();
        }
    }

    int Port() const { return port_; }
    studio::StudioServer& Server() { return *server_; }

    Answer Request(const std::string& method, const std::string& path, const std::string& body = "",
                   const httplib::Headers& headers = {}) {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60, 0);
        client.set_tcp_nodelay(true);
        httplib::Result result = method == "GET"      ? client.Get(path.c_str(), headers)
                                 : method == "DELETE" ? client.Delete(path.c_str(), headers)
                                 : method == "PUT"
                                     ? client.Put(path.c_str(), headers, body, "application/json")
                                     : client.Post(path.c_str(), headers, body, "application/json");
        Answer answer;
        if (!result) {
            return answer;
        }
        answer.status = result->status;
        answer.bytes = result->body;
        answer.headers = result->headers;
        if (result->get_header_value("Content-Type") == "application/json") {
            answer.body = json::parse(result->body, nullptr, false);
        }
        return answer;
    }
    Answer Get(const std::string& path) { return Request("GET", path); }
    Answer Post(const std::string& path, const json& body = json::object()) {
        return Request("POST", path, body.dump());
    }
    Answer Put(const std::string& path, const json& body) {
        return Request("PUT", path, body.dump());
    }

    // A loopback TCP port free a moment ago.
    static int FreePort() {
        const socket_t sock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
        studio::CloseSocket(sock);
        return ntohs(address.sin_port);
    }

    // A new session on `effect` posted to a server of its own starting on
    // `port`, again until it answers: its status, and its body in `body`.
    static int PostSessionWhenUp(int port, const std::string& effect, std::string* body) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        const httplib::Headers host = {{"Host", "127.0.0.1:" + std::to_string(port)}};
        const std::string request = json{{"effect", effect}}.dump();
        for (int tries = 0; tries < 400; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            auto created = client.Post("/api/sessions", host, request, "application/json");
            if (created) {
                *body = created->body;
                return created->status;
            }
        }
        return 0;
    }

    // A new session on `effect` (null: the defaults), with a small view so
    // that reference runs are quick; its id.
    std::string NewSession(const json& effect, int side = 96) {
        Answer created = Post("/api/sessions", {{"effect", effect}});
        EXPECT_EQ(created.status, 201) << created.bytes;
        if (created.status != 201) {
            return "none";
        }
        std::string id = created.body["id"];
        Answer view = Put(SessionPath(id) + "/view", {{"width", side}, {"height", side}});
        EXPECT_EQ(view.status, 200) << view.bytes;
        return id;
    }
    static std::string SessionPath(const std::string& id) { return "/api/sessions/" + id; }

    // The settings explode-preview has for the session's view, written out
    // here rather than taken from the server's own conversion.
    preview::PreviewSettings Reference(const std::string& effect,
                                       const std::vector<std::string>& overrides = {},
                                       int side = 96) const {
        preview::PreviewSettings settings;
        settings.modulePath = KIV_PLUGIN_PATH;
        // With '/' alone, as the studio names its files.
        settings.effectPath = effect.empty() ? "" : (Workspace() / effect).generic_string();
        settings.overrides = overrides;
        settings.width = side;
        settings.height = side;
        return settings;
    }

    // The frame's pixels as the studio sends them: R, G, B, A bytes.
    static std::string Rgba(const preview::Image& image) {
        std::string bytes;
        for (uint32_t argb : image.pixels) {
            bytes += (char)(argb >> 16);
            bytes += (char)(argb >> 8);
            bytes += (char)argb;
            bytes += (char)(argb >> 24);
        }
        return bytes;
    }

    // By the path itself, which on Windows is wide: any name can be made.
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), (std::streamsize)bytes.size());
    }

    static json Param(const json& state, const std::string& name) {
        for (const json& param : state["params"]) {
            if (param["name"] == name) {
                return param;
            }
        }
        return nullptr;
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<studio::StudioServer> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace test

#endif
