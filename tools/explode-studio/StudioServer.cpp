// Routes, the request checks every route shares, and the session table.
#include "tools/explode-studio/StudioServer.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <vector>

#include <httplib.h>

#include "host/reference/RefRender.h"
#include "tools/explode-studio/HttpFraming.h"
#include "tools/explode-studio/SocketCalls.h"
#include "tools/explode-studio/StudioSystem.h"
#include "kivVersion.h"
#include "tools/hostkit/NumberText.h"
#include "tools/preview/formats/OptionValues.h"

namespace studio {

using nlohmann::json;

namespace {

// Requests of every tab at once, frames of eight playing sessions among
// them; each has its thread, and one beyond gets 503 at once.
const size_t MAX_CONNECTIONS = 64;
// A session's requests are answered one at a time; more than these at
// once, running or waiting, get 429, so that one session's flood holds
// no thread another session needs. A page has at most a write and the
// frames of both sides asked for with it, a view change, the curves, a
// look at the files and an export on their way; on a slow machine all of
// them at once.
const int MAX_QUEUED_PER_SESSION = 8;
// How long a frame asked for with a write waits for that write to arrive:
// long past any write on its way; one that never comes (refused before it
// reached the session) does not hold the frame for good.
const auto WRITE_WAIT = std::chrono::milliseconds(2000);

// Compact output with non-ASCII text left as it is. The replace handler puts U+FFFD in place of
// bytes that are not valid UTF-8; with the default handler such a string, a file name for
// instance, would throw out of the route.
std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Picks the body from the reply: raw bytes when it names a content type, otherwise its JSON. A 204
// without a content type gets no body at all, since HTTP allows none there.
void Send(const Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    for (const auto& header : reply.headers) {
        res.set_header(header.first.c_str(), header.second);
    }
    // Keeps a browser from answering a repeated request, such as the same frame address after a
    // parameter changed, out of its cache.
    res.set_header("Cache-Control", "no-store");
    if (!reply.contentType.empty()) {
        res.set_content(reply.bytes, reply.contentType.c_str());
    } else if (reply.status != 204) {
        res.set_content(Dump(reply.json), "application/json");
    }
}

// Errors take the same path as other replies, so they carry the same cache header.
void SendError(httplib::Response& res, int status, const std::string& message) {
    Send(ErrorReply(status, message), res);
}

// An empty body is an empty object, for the requests that need nothing.
bool ParseBody(const std::string& text, json* body, Reply* failure) {
    // The limit itself is accepted: 1048576 bytes pass, 1048577 get 413. The constructor gives the
    // framing the same number.
    if (text.size() > MAX_BODY_BYTES) {
        *failure = ErrorReply(413, "the body is larger than 1 MiB");
        return false;
    }
    // These four characters are exactly JSON's whitespace, so a body of blanks counts as empty
    // instead of failing in the parser.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        *body = json::object();
        return true;
    }
    *body = json::parse(text, nullptr, false);
    // With exceptions turned off, the parser reports a syntax error as a discarded value, which
    // has to be tested before the value is used.
    if (body->is_discarded()) {
        *failure = ErrorReply(400, "the body is not valid JSON");
        return false;
    }
    // Valid JSON such as [] or 3 stops here, because the operations look members up by name, and
    // indexing an array or a number by a name throws.
    if (!body->is_object()) {
        *failure = ErrorReply(400, "the body must be a JSON object");
        return false;
    }
    return true;
}

// Defence in depth against cross-site forms, on top of the Origin check:
// a form can send neither a JSON content type nor hide that it comes
// from another site. 0, or the status to refuse the request with.
int StateChangeRefused(const httplib::Request& req, std::string* why) {
    if (req.method == "GET" || req.method == "HEAD") {
        return 0;
    }
    // The header is absent from clients that are not browsers, which then go on to the checks
    // below. It is tested before the DELETE exception, so a cross-site DELETE is refused too.
    if (req.get_header_value("Sec-Fetch-Site") == "cross-site") {
        *why = "forbidden: a request from another site";
        return 403;
    }
    // DELETE carries no body here, so no content type is asked of it. POST and PUT need the type
    // even when their body is empty, as for a pin or a swap.
    if (req.method == "DELETE") {
        return 0;
    }
    std::string type = req.get_header_value("Content-Type");
    // Cuts off parameters, then the blanks before them: "application/json ; charset=utf-8" becomes
    // "application/json " and then "application/json". Without a ';' the whole value stays, and a
    // value of nothing but blanks becomes empty, because npos + 1 is 0.
    type = type.substr(0, type.find(';'));
    type.erase(type.find_last_not_of(" \t") + 1);
    // Media types are compared without regard to case, as HTTP defines them.
    if (strcasecmp(type.c_str(), "application/json") != 0) {
        *why = "Content-Type: expected application/json";
        return 415;
    }
    return 0;
}

// Sixteen hex digits of four random bits each, 64 bits in all. The mask with 15 keeps every index
// within HEX.
std::string NewId() {
    std::random_device random;
    static const char HEX[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        id += HEX[random() & 15];
    }
    return id;
}

const char* ContentType(const std::string& path) {
    static const char* const TYPES[][2] = {{".html", "text/html; charset=utf-8"},
                                           {".js", "text/javascript; charset=utf-8"},
                                           {".mjs", "text/javascript; charset=utf-8"},
                                           {".css", "text/css; charset=utf-8"},
                                           {".png", "image/png"},
                                           {".svg", "image/svg+xml"},
                                           {".json", "application/json"},
                                           {".ico", "image/x-icon"}};
    for (const auto& type : TYPES) {
        const std::string ending = type[0];
        // The size is tested first because the subtraction is unsigned and would wrap for a path
        // shorter than the ending. The dot is part of the ending, so "app.mjs" does not match
        // ".js" and the order of the table does not matter. Case counts: "A.PNG" falls through to
        // the default type.
        if (path.size() >= ending.size() &&
            path.compare(path.size() - ending.size(), ending.size(), ending) == 0) {
            return type[1];
        }
    }
    return "application/octet-stream";
}

// A page file: names of letters, digits, '.', '-' and '_' in plain subfolders.
bool ReadWebFile(const std::string& folder, const std::string& name, std::string* bytes) {
    // Refuses an absolute name, hidden files at any level and "..", so that the joined path cannot
    // climb out of the folder by its spelling.
    if (name.empty() || name.size() > 200 || name[0] == '/' || name[0] == '.' ||
        name.find("..") != std::string::npos || name.find("/.") != std::string::npos) {
        return false;
    }
    for (char c : name) {
        // The cast matters: isalnum is undefined for a negative char, which bytes above 127 are
        // where char is signed. The list also keeps out '\\', ':' and '%'.
        if (!isalnum((unsigned char)c) && c != '.' && c != '-' && c != '_' && c != '/') {
            return false;
        }
    }
    const std::string path = folder + "/" + name;
    int fd = OpenPageFile(path);
    if (fd < 0) {
        return false;
    }
    bytes->clear();
    char buffer[65536];
    ssize_t got;
    // The loop ends in three ways: at the end of the file (got is 0), on a read error (below 0),
    // or with data still coming once 16 MiB are held (above 0). Read in full buffers, a file of
    // exactly 16 MiB still succeeds, since the read after its last byte gives 0.
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && bytes->size() < (16u << 20)) {
        bytes->append(buffer, (size_t)got);
    }
    close(fd);
    // Only the end of the file counts as success; after an error or an oversized file, `bytes`
    // holds a part that the caller must not use.
    return got == 0;
}

// A count in a query: decimal digits alone (no sign), within an int.
bool ParseCount(const std::string& text, int* count) {
    return !text.empty() && text[0] != '-' &&
           hostkit::ReadNumber(text, count) == hostkit::NumberRead::OK;
}

// One time, read as every list of times is.
bool ParseAge(const std::string& text, int* age) {
    std::vector<int> times;
    // The list reader may accept several times, so the count is checked here: a list that is empty
    // or has two entries is no age.
    if (!preview::ReadTimes(text, &times) || times.size() != 1) {
        return false;
    }
    *age = times[0];
    // `age` is already written when the bound fails, so callers have to go by the result.
    return *age <= preview::STUDIO_MAX_LENGTH_MS;
}

}  // namespace

std::string UrlHost(const std::string& host) {
    return host.find(':') != std::string::npos && host[0] != '[' ? "[" + host + "]" : host;
}

// options_ is declared before workspace_ and so is initialised first; workspace_ reads the
// moved-in member, not the emptied parameter. Swapping the two declarations would break this.
StudioServer::StudioServer(StudioOptions options)
    : options_(std::move(options)), workspace_(options_.workspace) {
    SetUpServerProcess();
    context_.modulePath = options_.modulePath;
    context_.workerProgram = options_.workerProgram;
    // The context points into this object, which is one reason the server must not be copied and
    // workspace_ must outlive the sessions.
    context_.workspace = &workspace_;
    context_.deadlineMs = options_.deadlineMs;
    // Every session's two workers at work at once fit the machine.
    context_.workerMemoryBytes = WorkerMemoryLimit(2 * options_.maxSessions);
    // The offers are gathered once, built-in models first and then the workspace's .obj files. A
    // model added to the workspace later does not appear until the server is started again. They
    // are complete before Presets is given the context.
    context_.offers.shaders = ref::RenderShaderNames();
    context_.offers.models = ref::RenderModelNames();
    for (const std::string& model : workspace_.List(".obj")) {
        context_.offers.models.push_back(model);
    }
    presets_ = std::make_unique<Presets>(context_, options_.examplesFolder);
    FramingLimits limits;
    limits.bodyBytes = MAX_BODY_BYTES;
    limits.requestMs = options_.requestMs;
    limits.connections = MAX_CONNECTIONS;
    http_ = std::make_unique<FramedServer>(limits);
    // Small answers go out at once rather than waiting for an acknowledgement.
    http_->set_tcp_nodelay(true);
    // In place of the library's default, which lets a second server take
    // the port (SocketCalls.h).
    http_->set_socket_options(SetListeningOptions);
    AddRoutes();
}

// Stop has to come first: it joins the sweeper, which uses the session table, and destroying a
// thread that is still joinable would end the process.
StudioServer::~StudioServer() {
    Stop();
    std::lock_guard<std::mutex> lock(sessionsMutex_);
    sessions_.clear();
}

// Sets port_, which Allowed puts into every accepted Host name. Until this has succeeded, those
// names end in ":0" or, after a failure, ":-1".
bool StudioServer::Bind(std::string* error) {
    if (options_.port == 0) {
        // The system picks the port, so the number it returns is kept; options_.port stays 0.
        port_ = http_->bind_to_any_port(options_.host);
    } else if (http_->bind_to_port(options_.host, options_.port)) {
        port_ = options_.port;
    } else {
        port_ = -1;
    }
    if (port_ <= 0) {
        // Asked before anything else, because the POSIX version reads errno as the failed bind
        // left it, and building the message could change it.
        const bool inUse = AddressInUse(options_.host, options_.port);
        *error = inUse ? "port " + std::to_string(options_.port) + " is in use on " + options_.host
                       : "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
        return false;
    }
    http_->WidenBacklog();
    return true;
}

// Blocks in the listening call while a second thread sweeps about every five seconds. With the
// default limit of 180 seconds, an unused session therefore goes after roughly 180 to 185 seconds.
void StudioServer::Run() {
    sweeper_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(sweepMutex_);
        // stopping_ is read under sweepMutex_ at each turn, and the wait releases that mutex in
        // one step, so a stop set between the test and the wait is not missed. An early or
        // spurious wake costs no more than an extra sweep.
        while (!stopping_) {
            sweepWake_.wait_for(lock, std::chrono::seconds(5));
            if (!stopping_) {
                // The mutex is let go during the sweep, since ending workers can take time and
                // Stop needs the mutex to set its flag.
                lock.unlock();
                Sweep();
                lock.lock();
            }
        }
    });
    http_->listen_after_bind();
}

// Sets the flag, wakes the sweeper, stops the listener and then joins. The flag's lock must be
// released before the join, or the sweeper could not take it to see the flag. A later second call,
// such as the destructor's, finds nothing left to join.
void StudioServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(sweepMutex_);
        stopping_ = true;
    }
    sweepWake_.notify_all();
    http_->stop();
    if (sweeper_.joinable()) {
        sweeper_.join();
    }
}

void StudioServer::Sweep() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Session>> idle;
    {
        std::lock_guard<std::mutex> lock(sessionsMutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            // Tries the lock rather than waiting: a session whose lock is taken is in use and so
            // not idle, and waiting here would hold the whole table behind one slow request. It
            // also avoids a deadlock with CreateSession, which takes the table's lock while
            // holding a session's.
            std::unique_lock<std::mutex> busy(it->second->mutex, std::try_to_lock);
            if (busy.owns_lock() &&
                now - it->second->lastUsed > std::chrono::seconds(options_.idleSeconds)) {
                // This second reference must be taken before the erase: it keeps the session, and
                // the mutex that `busy` still holds, alive until `busy` has unlocked.
                idle.push_back(it->second);
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The workers stop as the last reference goes, outside the table's lock.
    idle.clear();
}

std::string StudioServer::Answer(const std::string& request) {
    return http_->Answer(request);
}

size_t StudioServer::Connections() const {
    return http_->Connections();
}

// Sessions still starting are counted, since CreateSession enters them in the table first.
size_t StudioServer::SessionCount() {
    std::lock_guard<std::mutex> lock(sessionsMutex_);
    return sessions_.size();
}

// Both headers must match exactly, port included. With port 8765 the Host "localhost:8765" passes
// and "localhost" alone does not. A page of another site whose name was made to resolve to this
// machine still sends its own name as Host, and is refused by that.
bool StudioServer::Allowed(const std::string& host, const std::string& origin,
                           std::string* why) const {
    const std::string port = ":" + std::to_string(port_);
    std::vector<std::string> names = {"127.0.0.1" + port, "localhost" + port};
    if (options_.host != "127.0.0.1" && options_.host != "localhost" &&
        options_.host != "0.0.0.0") {
        names.push_back(UrlHost(options_.host) + port);
    }
    bool hostKnown = false;
    // A missing Origin is accepted, as browsers leave it out of many plain GETs and other clients
    // do not send it. An Origin of "null" is not empty and is refused.
    bool originKnown = origin.empty();
    for (const std::string& name : names) {
        hostKnown = hostKnown || host == name;
        originKnown = originKnown || origin == "http://" + name;
    }
    if (!hostKnown) {
        *why = "forbidden host '" + host + "'";
        return false;
    }
    if (!originKnown) {
        *why = "forbidden origin '" + origin + "'";
        return false;
    }
    return true;
}

std::shared_ptr<Session> StudioServer::Find(const std::string& id) {
    std::lock_guard<std::mutex> lock(sessionsMutex_);
    auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : found->second;
}

// Enters the session in the table, starts it, and takes it out again if the start did not give
// 201. The table's lock is not held during the start, so other sessions go on working meanwhile.
Reply StudioServer::CreateSession(const std::string& text) {
    json body;
    Reply failure;
    if (!ParseBody(text, &body, &failure)) {
        return failure;
    }
    std::string effect;
    // A missing effect and a null one mean the same: Start gets an empty path.
    if (body.contains("effect") && !body["effect"].is_null()) {
        if (!body["effect"].is_string()) {
            return ErrorReply(400, "effect: expected a workspace path or null");
        }
        effect = body["effect"].get<std::string>();
    }
    std::string id = NewId();
    auto session = std::make_shared<Session>(id, context_);
    // Locked before the session can be found in the table: a request that reaches it early waits
    // until Start is done, and the sweeper's try fails and passes it by. The order, session first
    // and table second, is allowed because no code here waits for a session's lock while holding
    // the table's.
    std::lock_guard<std::mutex> hold(session->mutex);
    {
        // The place is taken before the worker starts, so the cap holds
        // however many requests arrive at once.
        std::lock_guard<std::mutex> lock(sessionsMutex_);
        // With the default of 16, the seventeenth session gets 503. The new object, not yet in the
        // table, goes with this return.
        if (sessions_.size() >= (size_t)options_.maxSessions) {
            return ErrorReply(
                503, "too many sessions (" + std::to_string(options_.maxSessions) + "); close one");
        }
        sessions_[id] = session;
    }
    Reply reply = session->Start(effect);
    if (reply.status != 201) {
        std::lock_guard<std::mutex> lock(sessionsMutex_);
        sessions_.erase(id);
    }
    return reply;
}

// Effects and images are listed afresh at each call, while models and shaders are those gathered
// by the constructor. The idle limit is given in whole minutes, rounded down: 180 seconds give 3,
// and 90 give 1.
Reply StudioServer::Info() {
    json models = context_.offers.models;
    Reply reply;
    reply.json = {{"version", KIV_VERSION},
                  {"workspace", workspace_.Root()},
                  {"effects", workspace_.List(".txt")},
                  {"models", models},
                  {"shaders", context_.offers.shaders},
                  {"images", workspace_.List(".png")},
                  {"effect", options_.effect.empty() ? json(nullptr) : json(options_.effect)},
                  {"limits",
                   {{"sessions", options_.maxSessions},
                    {"bodyBytes", MAX_BODY_BYTES},
                    {"minSide", preview::STUDIO_MIN_SIDE},
                    {"maxSide", preview::STUDIO_MAX_SIDE},
                    {"maxFps", preview::MAX_FPS},
                    {"maxEvents", preview::STUDIO_MAX_EVENTS},
                    {"maxLengthMs", preview::STUDIO_MAX_LENGTH_MS},
                    {"fileBytes", MAX_FILE_BYTES},
                    {"idleMinutes", options_.idleSeconds / 60},
                    {"deadlineMs", options_.deadlineMs},
                    {"workerMemoryBytes", context_.workerMemoryBytes}}}};
    return reply;
}

void StudioServer::AddRoutes() {
    httplib::Server& http = *http_;
    // Runs before any route is matched. 403 stands if Allowed fails; otherwise the status is
    // StateChangeRefused's, where 0 lets the request go on to its route.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        std::string why;
        int status = 403;
        if (Allowed(req.get_header_value("Host"), req.get_header_value("Origin"), &why)) {
            status = StateChangeRefused(req, &why);
        }
        if (status != 0) {
            SendError(res, status, why);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // The library calls this for every error status, also those set by a route. A body
            // already there is the route's own message and is kept.
            if (!res.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            // When the framing refused the body, its status replaces the library's, so the message
            // chosen below names the real cause.
            if (FramedServer::BodyRefusal() != 0) {
                res.status = FramedServer::BodyRefusal();
            }
            const char* message = res.status == 413   ? "the body is larger than 1 MiB"
                                  : res.status == 408 ? "the request did not arrive in time"
                                  : res.status == 404 ? "no such resource"
                                  : res.status == 400 ? "bad request"
                                                      : "request failed";
            SendError(res, res.status, message);
            return httplib::Server::HandlerResponse::Handled;
        }));
    // The exception's text is not passed on to the client.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                  std::exception_ptr) { SendError(res, 500, "internal error"); });

    const std::string web = options_.webFolder;
    // Captures the folder by value, and the routes below copy `page` in turn: they run long after
    // AddRoutes has returned and its locals are gone.
    auto page = [web](const std::string& name, httplib::Response& res) {
        std::string bytes;
        if (!ReadWebFile(web, name, &bytes)) {
            SendError(res, 404, "no page file " + name);
            return;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content(bytes, ContentType(name));
    };
    http.Get("/",
             [page](const httplib::Request&, httplib::Response& res) { page("index.html", res); });
    // The group takes slashes too, so files in subfolders are reached; ReadWebFile decides which
    // names are allowed.
    http.Get(R"(/web/(.+))", [page](const httplib::Request& req, httplib::Response& res) {
        page(req.matches[1], res);
    });
    http.Get("/api/info",
             [this](const httplib::Request&, httplib::Response& res) { Send(Info(), res); });
    http.Get("/api/presets", [this](const httplib::Request&, httplib::Response& res) {
        Send(presets_->List(), res);
    });
    http.Get(R"(/api/presets/(thumbnail|layout))",
             [this](const httplib::Request& req, httplib::Response& res) {
                 Send(presets_->Thumbnail(req.get_param_value("from"), req.get_param_value("name"),
                                          req.matches[1] == "layout"),
                      res);
             });
    http.Post("/api/presets/copy", [this](const httplib::Request& req, httplib::Response& res) {
        json body;
        Reply failure;
        Send(ParseBody(req.body, &body, &failure) ? presets_->CopyExample(body) : failure, res);
    });
    http.Post("/api/sessions", [this](const httplib::Request& req, httplib::Response& res) {
        Send(CreateSession(req.body), res);
    });

    // Each session route: find the session, hold its lock, call one operation.
    // The operation is given the session's lock, held, for a wait within it.
    using Operation =
        std::function<Reply(Session&, const httplib::Request&, std::unique_lock<std::mutex>&)>;
    // Wraps an operation into a handler in three steps: under the table's lock, find the session
    // and count the request in; under the session's lock alone, run it; under the table's lock
    // again, count it out. The shared pointer keeps the session alive if DELETE or the sweeper
    // removes it from the table meanwhile.
    auto route = [this](Operation operation) {
        return [this, operation](const httplib::Request& req, httplib::Response& res) {
            const std::string id = req.matches[1];
            std::shared_ptr<Session> session;
            {
                std::lock_guard<std::mutex> lock(sessionsMutex_);
                auto found = sessions_.find(id);
                if (found == sessions_.end()) {
                    SendError(res, 404, "no session '" + id + "'");
                    return;
                }
                // With eight in hand the ninth gets 429. The lookup adds an entry of 0 for a
                // session without requests, but that passes the test and is raised at once, so no
                // zero entry stays behind. Unknown ids have returned before this and add none.
                if (queued_[id] >= MAX_QUEUED_PER_SESSION) {
                    SendError(res, 429,
                              "session '" + id + "' has " + std::to_string(MAX_QUEUED_PER_SESSION) +
                                  " requests in hand; wait for their answers");
                    return;
                }
                ++queued_[id];
                session = found->second;
            }
            {
                // The wait for earlier requests of this session happens here, with the table's
                // lock already released.
                std::unique_lock<std::mutex> lock(session->mutex);
                // Written under the lock the sweeper must own to read it. It is set when the
                // request's turn comes, not when it arrives.
                session->lastUsed = std::chrono::steady_clock::now();
                Send(operation(*session, req, lock), res);
            }
            std::lock_guard<std::mutex> lock(sessionsMutex_);
            // Dropping the entry at 0 keeps the map from growing with ids of closed sessions. It
            // works by id, so it also holds when the session has left the table meanwhile.
            if (--queued_[id] == 0) {
                queued_.erase(id);
            }
        };
    };
    // Turns a member that takes a JSON body into an operation. A bad body is answered without
    // calling the member.
    auto withBody = [](Reply (Session::*call)(const json&)) {
        return
            [call](Session& session, const httplib::Request& req, std::unique_lock<std::mutex>&) {
                json body;
                Reply failure;
                if (!ParseBody(req.body, &body, &failure)) {
                    return failure;
                }
                return (session.*call)(body);
            };
    };
    auto plain = [](Reply (Session::*call)()) {
        return [call](Session& session, const httplib::Request&, std::unique_lock<std::mutex>&) {
            return (session.*call)();
        };
    };
    // One path segment, caught as group 1. The pattern must match the whole path, so this route
    // does not also take "/frame" and the others below it.
    const std::string id = R"(/api/sessions/([^/]+))";
    http.Get(id, route(plain(&Session::State)));
    // Does not go through `route`, so a full queue cannot refuse it. The session leaves the table
    // first, so new requests get 404 while those already holding it are still answered.
    http.Delete(id, [this](const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<Session> session;
        {
            std::lock_guard<std::mutex> lock(sessionsMutex_);
            auto found = sessions_.find(req.matches[1]);
            if (found != sessions_.end()) {
                session = found->second;
                sessions_.erase(found);
            }
        }
        if (session == nullptr) {
            SendError(res, 404, "no session '" + std::string(req.matches[1]) + "'");
            return;
        }
        // Waits for a request in progress; the workers stop with the session.
        std::lock_guard<std::mutex> lock(session->mutex);
        res.status = 204;
    });
    http.Post(id + "/restart", route(plain(&Session::Restart)));
    http.Post(id + "/param", route(withBody(&Session::SetParam)));
    http.Put(id + "/view", route(withBody(&Session::SetView)));
    http.Get(id + "/curves", route(plain(&Session::Curves)));
    http.Post(id + "/pin", route(plain(&Session::Pin)));
    http.Post(id + "/swap", route(plain(&Session::Swap)));
    http.Post(id + "/unpin", route(plain(&Session::Unpin)));
    http.Post(id + "/open", route(withBody(&Session::Open)));
    http.Post(id + "/save", route(withBody(&Session::Save)));
    http.Post(id + "/reload", route(withBody(&Session::Reload)));
    // Without parameters this gives side B at age 0 as rgba. Everything is checked before the
    // wait, so a malformed request is answered without waiting for a write.
    http.Get(id + "/frame", route([](Session& session, const httplib::Request& req,
                                     std::unique_lock<std::mutex>& lock) {
                 int age = 0;
                 if (req.has_param("age") && !ParseAge(req.get_param_value("age"), &age)) {
                     return ErrorReply(400, "age: expected whole milliseconds, 0 to " +
                                                std::to_string(preview::STUDIO_MAX_LENGTH_MS));
                 }
                 const std::string side = req.has_param("side") ? req.get_param_value("side") : "B";
                 const std::string format =
                     req.has_param("format") ? req.get_param_value("format") : "rgba";
                 if (side != "A" && side != "B") {
                     return ErrorReply(400, "side: expected A or B");
                 }
                 if (format != "rgba" && format != "deflate" && format != "png") {
                     return ErrorReply(400, "format: expected rgba, deflate or png");
                 }
                 // 0 stands for "no write to wait for", which is why an explicit after=0 is
                 // refused.
                 int after = 0;
                 if (req.has_param("after") &&
                     (!ParseCount(req.get_param_value("after"), &after) || after < 1)) {
                     return ErrorReply(400, "after: expected a write's number, 1 or more");
                 }
                 // Past the bound, the frame is of the values the session holds.
                 if (after > 0) {
                     session.AwaitWrite(&lock, after, WRITE_WAIT);
                 }
                 // `side` is exactly "A" or "B" by now, so its first character is the whole of it.
                 return session.Frame(age, side[0], format);
             }));
    http.Get(
        id + R"(/export/([^/]+))",
        route([](Session& session, const httplib::Request& req, std::unique_lock<std::mutex>&) {
            ExportOptions options;
            const struct {
                const char* name;
                int* value;
            } numbers[] = {{"cell", &options.flipbookCell}, {"frames", &options.flipbookFrames}};
            for (const auto& number : numbers) {
                // A parameter that is not given leaves the default in `options`; one that is given
                // is written straight into its field through the pointer.
                if (req.has_param(number.name) &&
                    !ParseCount(req.get_param_value(number.name), number.value)) {
                    return ErrorReply(
                        400, std::string(number.name) + ": expected a whole number, 0 or more");
                }
            }
            // Group 1 is the session's id, so the export's name is group 2.
            return session.Export(req.matches[2], options);
        }));
}

}  // namespace studio
