// Requests the studio refuses: each bad request gets its 4xx and one line
// of JSON, and nothing outside the workspace is read or written.
#include <gtest/gtest.h>

#include <zlib.h>

#include "tests/studio/StudioFixture.h"
#include "tests/studio/StudioTestFiles.h"
#include "tools/preview/formats/PngFile.h"

namespace test {
namespace {

// One row of the table in BadRequestsGetAClearError: the request to send, and the status and part
// of the message it must get. `link` stands last with a default, so that only rows that need links
// name it.
struct BadRequest {
    const char* what;
    const char* method;
    std::string path;  // "$" stands for the session's path
    std::string body;
    int status;
    const char* error;  // a part of the message
    bool link = false;  // needs the links, which not every system makes
};

// A PNG whose header claims width x height pixels (its data is a 1 x 1
// picture's): enough for a decoder to refuse it by its size.
std::string PngClaiming(uint32_t width, uint32_t height) {
    std::string error;
    const std::vector<uint8_t> one = preview::EncodePng(preview::Image(1, 1, 0xFF000000u), &error);
    std::string bytes(one.begin(), one.end());
    // Signature (8), IHDR length and type (8), then width and height, big-endian.
    for (int i = 0; i < 4; ++i) {
        // Shifts of 24, 16, 8 and 0 put the highest byte first: a width of 5000 (0x1388) becomes
        // 00 00 13 88 at bytes 16 to 19, a height of 4000 (0x0FA0) becomes 00 00 0F A0 at bytes 20
        // to 23.
        bytes[16 + i] = (char)(width >> (24 - 8 * i));
        bytes[20 + i] = (char)(height >> (24 - 8 * i));
    }
    // The chunk's checksum covers its type (4 bytes) and data (13 bytes), 17 in all from byte 12,
    // and is stored right behind them at 12 + 17 = 29. Left as it was, it would no longer match,
    // and a decoder could refuse the picture for that instead of for its size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
    for (int i = 0; i < 4; ++i) {
        bytes[29 + i] = (char)(crc >> (24 - 8 * i));
    }
    return bytes;
}

// Sends every row of one table to the same server and, where the path has a "$", the same session.
// The files the rows refer to are laid out first. As the session is shared, a row that damaged it
// would show in a later row or in the check of its state at the end.
TEST_F(StudioTest, BadRequestsGetAClearError) {
    // A folder link leading out, a file link, a folder and a FIFO.
    WriteFile(Outside() / "secret.txt", "duration = 5\n");
    // Rows marked `link` run only if both links could be made. The first leads out of the
    // workspace; the second points at a file inside it, so its refusal shows that a file link is
    // turned down wherever it leads.
    const bool links = MakeLink(Outside(), Workspace() / "out") &&
                       MakeLink(Workspace() / "smoke.txt", Workspace() / "link.txt");
    // A folder named like an effect: its name passes, so it is the kind of file that has to be
    // refused.
    std::filesystem::create_directories(Workspace() / "folder.txt");
    WriteFile(Workspace() / "bad.txt", "size = big\n");
    // One byte past the limit, the smallest size that has to be refused.
    WriteFile(Workspace() / "huge.txt", std::string(studio::MAX_FILE_BYTES + 1, '/'));
    WriteFile(Workspace() / "notes.png", "not a picture\n");
    // Claims 5000 * 4000 = 20 million pixels in a very small file, so the limit on the file's
    // bytes cannot be what refuses it.
    WriteFile(Workspace() / "vast.png", PngClaiming(5000, 4000));
    StartServer();
    const std::string id = NewSession("smoke.txt");
    // Ten bytes past the limit and nothing but blanks. Parsed, it would be malformed JSON and get
    // 400; the 413 expected below shows that the size is judged first.
    const std::string big(studio::MAX_BODY_BYTES + 10, ' ');
    // Each row is wrong in one way, so that its message can be tied to one cause. The statuses
    // follow a pattern: 400 for a request that is malformed or out of range, 403 for a path
    // through a link, 404 for something that is not there, 413 for a body too large. The schedule
    // row, for one, gives a single entry for a count of 2, and the row for bad.txt expects the
    // file's name and line in the message.
    std::vector<BadRequest> cases = {
        {"malformed JSON", "POST", "$/param", "{\"name\": ", 400, "not valid JSON"},
        {"not an object", "POST", "$/param", "[1, 2]", 400, "JSON object"},
        {"unknown parameter", "POST", "$/param", R"({"name": "wobble", "value": "1"})", 400,
         "unknown parameter 'wobble'"},
        {"name not a string", "POST", "$/param", R"({"name": 3, "value": "1"})", 400, "name"},
        {"value of a wrong type", "POST", "$/param", R"({"name": "size", "value": true})", 400,
         "value"},
        {"value that does not parse", "POST", "$/param", R"({"name": "size", "value": "big"})", 400,
         "'big' is not a float"},
        {"colour byte out of range", "POST", "$/param",
         R"({"name": "color", "value": "255 300 0 0"})", 400, "300"},
        {"huge body", "POST", "$/param", big, 413, "1 MiB"},
        {"width over the cap", "PUT", "$/view", R"({"width": 4096})", 400, "view.width"},
        {"too many events", "PUT", "$/view", R"({"events": {"count": 500}})", 400,
         "view.events.count"},
        {"length over the cap", "PUT", "$/view", R"({"lengthMs": 600000})", 400, "view.lengthMs"},
        {"camera of strings", "PUT", "$/view", R"({"camera": {"position": ["a", 1, 2]}})", 400,
         "view.camera.position"},
        {"bad colour", "PUT", "$/view", R"({"background": "blue"})", 400, "view.background"},
        {"unknown view field", "PUT", "$/view", R"({"zoom": 2})", 400, "view.zoom"},
        {"image not a string", "PUT", "$/view", R"({"backgroundImage": 5})", 400,
         "view.backgroundImage"},
        {"image with ..", "PUT", "$/view", R"({"backgroundImage": "../outside/sky.png"})", 400,
         "'..'"},
        {"image through a link leading out", "PUT", "$/view",
         R"({"backgroundImage": "out/sky.png"})", 403, "leads out", true},
        {"image that is not a PNG", "PUT", "$/view", R"({"backgroundImage": "notes.png"})", 400,
         "notes.png: not a PNG"},
        {"image too large in pixels", "PUT", "$/view", R"({"backgroundImage": "vast.png"})", 400,
         "5000 x 4000 pixels is larger"},
        {"missing image", "PUT", "$/view", R"({"backgroundImage": "none.png"})", 404, "no file"},
        {"schedule of another length", "PUT", "$/view",
         R"({"events": {"count": 2, "schedule": [0]}})", 400, "view"},
        {"negative age", "GET", "$/frame?age=-5", "", 400, "age"},
        {"age not a number", "GET", "$/frame?age=soon", "", 400, "age"},
        {"unknown side", "GET", "$/frame?side=C", "", 400, "side"},
        {"unknown format", "GET", "$/frame?format=jpeg", "", 400, "format"},
        {"frame ahead at a negative age", "POST", "$/param",
         R"({"name": "size", "value": "2", "frame": {"age": -1}})", 400, "frame.age"},
        {"frame ahead that is no object", "POST", "$/param",
         R"({"name": "size", "value": "2", "frame": 33})", 400, "frame.age"},
        {"frame ahead in an unknown format", "POST", "$/param",
         R"({"name": "size", "value": "2", "frame": {"age": 0, "format": "jpeg"}})", 400,
         "frame.format"},
        {"path with ..", "POST", "$/open", R"({"path": "../outside/secret.txt"})", 400, "'..'"},
        {"absolute path", "POST", "$/open", R"({"path": "/etc/passwd"})", 400, "relative"},
        {"path with backslashes", "POST", "$/open", R"({"path": "sub\\smoke.txt"})", 400,
         "backslash"},
        {"share's path", "POST", "$/open", R"({"path": "\\\\host\\share\\x.txt"})", 400,
         "backslash"},
        {"empty path", "POST", "$/open", R"({"path": ""})", 400, "empty"},
        {"folder link leading out", "POST", "$/open", R"({"path": "out/secret.txt"})", 403,
         "leads out of the workspace", true},
        {"file link", "POST", "$/open", R"({"path": "link.txt"})", 403, "link", true},
        {"a folder", "POST", "$/open", R"({"path": "folder.txt"})", 400, "regular file"},
        {"missing file", "POST", "$/open", R"({"path": "nothing.txt"})", 404, "no file"},
        {"missing folder", "POST", "$/open", R"({"path": "no/such.txt"})", 404, "no folder"},
        {"file too large", "POST", "$/open", R"({"path": "huge.txt"})", 400, "larger than"},
        {"not an effect", "POST", "$/open", R"({"path": "bad.txt"})", 400,
         "bad.txt:1: 'big' is not a float"},
        {"save through a link leading out", "POST", "$/save", R"({"path": "out/new.txt"})", 403,
         "leads out", true},
        {"save with ..", "POST", "$/save", R"({"path": "a/../../new.txt"})", 400, "'..'"},
        {"save over a link", "POST", "$/save", R"({"path": "link.txt"})", 403, "link", true},
        {"session of a file leading out", "POST", "/api/sessions",
         R"({"effect": "out/secret.txt"})", 403, "leads out", true},
        {"unknown session", "GET", "/api/sessions/0123456789abcdef", "", 404, "no session"},
        {"unknown session's param", "POST", "/api/sessions/nope/param", "{}", 404, "no session"},
        {"unknown route", "GET", "/api/nothing", "", 404, "no such"},
        {"reload without a choice", "POST", "$/reload", "{}", 400, "take"},
    };
    // Names that are no file of a folder on this system, as paths of each kind.
    for (const std::string& name : ReservedNames()) {
        // Opening and saving are both tried, since a name must be refused for reading as well as
        // for writing. dump() escapes whatever quotes or backslashes a name holds, which a body
        // pasted together by hand would not.
        for (const char* route : {"$/open", "$/save"}) {
            cases.push_back({"a name the system reserves", "POST", route,
                             json{{"path", name}}.dump(), 400, "does not allow"});
        }
        cases.push_back({"an image the system reserves", "PUT", "$/view",
                         json{{"backgroundImage", name}}.dump(), 400, "does not allow"});
    }
    for (const BadRequest& bad : cases) {
        if (bad.link && !links) {
            continue;
        }
        std::string path = bad.path;
        // "$/param" becomes the session's path followed by "/param"; the table cannot hold the id
        // itself in its paths without repeating it in each row. Paths such as "/api/nothing" are
        // sent as they stand.
        if (path[0] == '$') {
            path = SessionPath(id) + path.substr(1);
        }
        Answer answer = Request(bad.method, path, bad.body);
        EXPECT_EQ(answer.status, bad.status)
            << bad.what << ": " << bad.body << ": " << answer.bytes;
        // Only a part of the message is compared, so its other words may change without breaking
        // the row.
        EXPECT_NE(answer.Error().find(bad.error), std::string::npos)
            << bad.what << ": " << answer.bytes;
        // An error has to stay on one line, even where it quotes what the request or a file
        // contained.
        EXPECT_EQ(answer.Error().find('\n'), std::string::npos) << bad.what;
    }
    // Nothing was written outside, and the session is still good.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Outside()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(Get(SessionPath(id)).body["state"], "ready");
}

// The server listens on loopback, but a web page open in the same machine's browser can send
// requests there too. Host and Origin give such a page away: each row sets one of them and expects
// the request to be taken only if it names this server, port included.
TEST_F(StudioTest, OnlyItsOwnHostAndOriginMayDriveIt) {
    StartServer();
    const std::string port = std::to_string(Port());
    struct Case {
        const char* header;
        std::string value;
        int status;
    };
    // The refused rows each miss by one thing: another name, another port, no port, or https in
    // place of http, which makes another origin even with the same host and port. "null" is what
    // browsers send for a page without an origin of its own, such as a sandboxed frame.
    const std::vector<Case> cases = {
        {"Host", "127.0.0.1:" + port, 200},
        {"Host", "localhost:" + port, 200},
        {"Origin", "http://127.0.0.1:" + port, 200},
        {"Origin", "http://localhost:" + port, 200},
        {"Host", "evil.example:" + port, 403},  // a name rebound to 127.0.0.1
        {"Host", "127.0.0.1:1", 403},
        {"Host", "localhost", 403},
        {"Origin", "http://evil.example", 403},
        {"Origin", "https://127.0.0.1:" + port, 403},
        {"Origin", "null", 403},
    };
    for (const Case& c : cases) {
        // Reading is held to the same rule as changing something, so each row is tried with both
        // methods.
        for (const char* method : {"GET", "POST"}) {
            Answer answer =
                Request(method, std::string(method) == "GET" ? "/api/info" : "/api/sessions", "{}",
                        {{c.header, c.value}});
            // A POST that is let through creates a session and answers 201, so the four allowed
            // rows leave four sessions open on this server.
            int expected = c.status == 200 && std::string(method) == "POST" ? 201 : c.status;
            EXPECT_EQ(answer.status, expected) << method << " " << c.header << ": " << c.value;
            // Checked on the allowed answers too: without this header a browser does not let a
            // page of another origin read the answer.
            EXPECT_EQ(answer.Header("Access-Control-Allow-Origin"), "");
            if (c.status == 403) {
                EXPECT_NE(answer.Error().find("forbidden"), std::string::npos) << answer.bytes;
            }
        }
    }
}

}  // namespace
}  // namespace test
