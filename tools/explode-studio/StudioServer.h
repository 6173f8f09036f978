// The studio's HTTP server: the page's files, the JSON API over the
// sessions, and the rules that make it safe to leave running (its own Host
// and Origin only, bodies and sessions capped, paths kept in the
// workspace). Routes are one line each over a Session (Session.h); the
// API is documented in docs/studio.md.
#ifndef STUDIO_SERVER_H
#define STUDIO_SERVER_H

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/explode-studio/Presets.h"
#include "tools/explode-studio/Session.h"
#include "tools/explode-studio/Workspace.h"

namespace studio {

class FramedServer;

const size_t MAX_BODY_BYTES = 1 << 20;

struct StudioOptions {
    std::string workspace = ".";
    std::string modulePath;
    std::string workerProgram;   // this program, started with --worker
    std::string webFolder;       // the page's files
    std::string examplesFolder;  // the built-in examples, only read; empty or missing: none
    std::string effect;          // workspace path a new page opens first; empty: none
    std::string host = "127.0.0.1";
    int port = 8765;  // 0: any free port
    int deadlineMs = 10000;
    int maxSessions = 16;
    int idleSeconds = 3 * 60;  // the page asks for its state every second
    int requestMs = 5000;      // for a whole request to arrive
};

// `host` as a URL and a Host header name it: an IPv6 address in brackets.
std::string UrlHost(const std::string& host);

class StudioServer {
public:
    // Throws std::runtime_error for a workspace that is not a folder.
    explicit StudioServer(StudioOptions options);
    ~StudioServer();
    StudioServer(const StudioServer&) = delete;
    StudioServer& operator=(const StudioServer&) = delete;

    // Binds the address; false with the reason in `error`.
    bool Bind(std::string* error);
    int Port() const { return port_; }
    // Serves until Stop(); call after Bind.
    void Run();
    void Stop();
    // Removes sessions idle longer than the limit; the sweeper calls it.
    void Sweep();
    size_t SessionCount();
    // The answer to a request given as its bytes, without a connection.
    std::string Answer(const std::string& request);
    // Connections open at once, answered or not yet complete.
    size_t Connections() const;

private:
    void AddRoutes();
    bool Allowed(const std::string& host, const std::string& origin, std::string* why) const;
    std::shared_ptr<Session> Find(const std::string& id);
    Reply CreateSession(const std::string& body);
    Reply Info();

    StudioOptions options_;
    Workspace workspace_;
    SessionContext context_;
    std::unique_ptr<Presets> presets_;
    std::unique_ptr<FramedServer> http_;
    int port_ = 0;
    std::mutex sessionsMutex_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
    std::map<std::string, int> queued_;  // requests at each session, running or waiting
    std::mutex sweepMutex_;
    std::condition_variable sweepWake_;
    bool stopping_ = false;
    std::thread sweeper_;
};

}  // namespace studio

#endif
