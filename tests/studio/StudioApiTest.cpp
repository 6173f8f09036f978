// The studio's endpoints as the page uses them: sessions, the module's own
// parameters, edits, the view, frames that are the preview's
// frames, compare, files saved through the module, and exports that are
// the preview's files.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "code/_INCLUDE/kivQObjClass.h"
#include "tests/studio/StudioFixture.h"
#include "tests/studio/ZlibBytes.h"
#include "tools/preview/drawing/Curves.h"
#include "tools/preview/formats/PngFile.h"
#include "tools/preview/outputs/PreviewOutputs.h"
#include "tools/preview/running/PreviewSession.h"

namespace test {
namespace {

// The workspace holds the example effects from the fixture plus one model put in a subfolder, so
// the listing has something to find below the top level. The second half of the test asks for the
// page and its files.
TEST_F(StudioTest, InfoListsTheWorkspaceAndThePageIsServed) {
    std::filesystem::create_directories(Workspace() / "sub");
    WriteFile(Workspace() / "sub" / "rock.obj", "v 0 0 0\n");
    StartServer();
    Answer info = Get("/api/info");
    ASSERT_EQ(info.status, 200) << info.bytes;
    EXPECT_EQ(info.body["effects"],
              json({"debris.txt", "fireball.txt", "flash.txt", "shockwave.txt", "smoke.txt"}));
    // Subfolders are searched too: a file in one is named by its path from the workspace, with a
    // forward slash, and here it comes last in the list.
    EXPECT_EQ(info.body["models"].back(), "sub/rock.obj");
    // Looked up rather than compared as a whole list, so shaders can be added without touching
    // this test.
    EXPECT_NE(std::find(info.body["shaders"].begin(), info.body["shaders"].end(), "smoke"),
              info.body["shaders"].end());
    EXPECT_EQ(info.body["limits"]["sessions"], 16);

    Answer page = Get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.bytes.find("<html"), std::string::npos);
    EXPECT_EQ(Get("/web/studio.css").status, 200);
    // Three names that must not be served: one that climbs out of the web folder, one that does
    // not exist and one that starts with a dot. They get the same 404, so the answer does not tell
    // a refused name from an absent one.
    for (const char* bad : {"/web/../CMakeLists.txt", "/web/missing.js", "/web/.hidden"}) {
        EXPECT_EQ(Get(bad).status, 404) << bad;
    }
}

// A second server on a taken port must fail at once: with a shared port the
// two would take turns at the connections, and pages would lose their sessions.
TEST_F(StudioTest, ASecondServerOnItsPortFailsAndTheFirstKeepsIt) {
    StartServer();
    studio::StudioOptions options = Options();
    // The first server is already listening by now, so its real port can be read and asked for
    // again.
    options.port = Port();
    studio::StudioServer second(options);
    std::string error;
    EXPECT_FALSE(second.Bind(&error));
    EXPECT_EQ(error, "port " + std::to_string(Port()) + " is in use on 127.0.0.1");
    // Asked several times, because on a shared port a single request could reach the first server
    // by luck and prove nothing.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Get("/api/info").status, 200);
    }
}

// Follows one session from its creation to its deletion, then opens another with no effect file.
// Answers to a creation and to a parameter write both carry the full state, which is why Param can
// look into either.
TEST_F(StudioTest, ASessionShowsTheModulesParametersAndEndsWhenDeleted) {
    StartServer();
    Answer created = Post("/api/sessions", {{"effect", "smoke.txt"}});
    ASSERT_EQ(created.status, 201) << created.bytes;
    // A reference into `created`, which no later request changes. It still holds the sprite's
    // description of size when that is compared with the model's further down.
    const json& state = created.body;
    EXPECT_EQ(state["state"], "ready");
    EXPECT_EQ(state["effect"], "smoke.txt");
    EXPECT_FALSE(state["dirty"].get<bool>());
    ASSERT_EQ(state["params"].size(), 15u);
    // Kind, text and ranges from the records and their types.
    EXPECT_EQ(Param(state, "duration")["text"], "2600");
    EXPECT_EQ(Param(state, "duration")["kind"], "integer");
    EXPECT_EQ(Param(state, "size")["type"], 3);
    EXPECT_EQ(Param(state, "size")["kind"], "float");
    // A sprite's size range; a model's is another, since size scales it otherwise.
    EXPECT_EQ(Param(state, "size")["range"]["max"], 10);
    EXPECT_EQ(Param(state, "fade_alpha")["kind"], "flag");
    EXPECT_EQ(Param(state, "color")["kind"], "color");
    EXPECT_EQ(Param(state, "shader")["kind"], "text");
    EXPECT_FALSE(Param(state, "shader")["options"].empty());
    for (const json& param : state["params"]) {
        EXPECT_FALSE(param["description"].get<std::string>().empty()) << param["name"];
    }
    const std::string path = SessionPath(state["id"]);
    EXPECT_EQ(Get(path).body["id"], state["id"]);
    // Choosing a model changes what size means, so the record's range and description must change
    // with it: the largest size goes from 10 for the sprite to at least 140 for this model.
    Answer model = Post(path + "/param", {{"name", "model"}, {"value", "shockwave"}});
    ASSERT_EQ(model.status, 200) << model.bytes;
    EXPECT_GE(Param(model.body, "size")["range"]["max"].get<double>(), 140);
    EXPECT_NE(Param(model.body, "size")["description"], Param(state, "size")["description"]);
    // Deleting answers 204 with no state, and the same path is unknown from then on.
    EXPECT_EQ(Request("DELETE", path).status, 204);
    EXPECT_EQ(Get(path).status, 404);

    // A null effect opens a session without a file: `effect` stays null in the state and duration
    // reads 0 instead of a value from an example.
    Answer defaults = Post("/api/sessions", {{"effect", nullptr}});
    ASSERT_EQ(defaults.status, 201);
    EXPECT_TRUE(defaults.body["effect"].is_null());
    EXPECT_EQ(Param(defaults.body, "duration")["text"], "0");
}

// A sprite much wider than the view is said beside it: at 1e9 it draws
// nothing worth seeing. Not for models, nor when the camera frames the run.
TEST_F(StudioTest, ASpriteWiderThanTheViewIsWarnedOf) {
    StartServer();
    const std::string path = SessionPath(NewSession("smoke.txt"));
    // Searches the warnings for one phrase, so other warnings may stand beside it and the rest of
    // its wording may change. It takes the answer to a read, a parameter write or a view write,
    // since each carries the warnings.
    auto wide = [&](const Answer& answer) {
        for (const json& warning : answer.body["warnings"]) {
            if (warning.get<std::string>().find("twice the view") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // As read from the file, size is 4, which fits the default view.
    EXPECT_FALSE(wide(Get(path)));
    EXPECT_TRUE(wide(Post(path + "/param", {{"name", "size"}, {"value", "1e9"}})));
    EXPECT_TRUE(wide(Put(path + "/view", {{"width", 64}, {"height", 32}})));
    // Back to the file's size, which was not warned of at the start. What follows changes the
    // camera alone, so the warning has to come from the size against the view and not from the
    // size by itself.
    ASSERT_EQ(Post(path + "/param", {{"name", "size"}, {"value", "4"}}).status, 200);
    // What a camera sees at a given distance grows with the tangent of half its angle: about 0.087
    // at 10 degrees and 0.577 at 60. The narrow view is thus some 6.6 times smaller, enough for a
    // size of 4 to be warned of here and not at 60.
    EXPECT_TRUE(wide(Put(path + "/view", {{"camera", {{"fov", 10}}}})));
    EXPECT_FALSE(wide(Put(path + "/view", {{"camera", {{"fov", 60}}}})));
    ASSERT_EQ(Post(path + "/param", {{"name", "size"}, {"value", "1e9"}}).status, 200);
    EXPECT_FALSE(wide(Put(path + "/view", {{"frameAll", true}})));
    // Framing is switched off again before the model is tried; left on, it would silence the
    // warning by itself and the next check would show nothing about models.
    ASSERT_EQ(Put(path + "/view", {{"frameAll", false}}).status, 200);
    // The size is still 1e9 here, so it is the model alone that takes the warning away.
    EXPECT_FALSE(wide(Post(path + "/param", {{"name", "model"}, {"value", "shockwave"}})));
    EXPECT_FALSE(wide(Post(path + "/param", {{"name", "model"}, {"value", ""}})) &&
                 wide(Post(path + "/param", {{"name", "size"}, {"value", "2"}})));
}

// Holds the served frames against preview runs made in this process with the same settings.
// `before` has the file's values and `after` has size 2.5, so each served picture can be matched
// to the value it should show.
TEST_F(StudioTest, FramesAreThePreviewsFramesAtAnyAgeAndAfterAChange) {
    StartServer();
    const std::string id = NewSession("smoke.txt");
    preview::Preview before = preview::RunPreview(Reference("smoke.txt"));
    preview::Preview after = preview::RunPreview(Reference("smoke.txt", {"size=2.5"}));
    const int frameMs = before.frameMs;
    // Forward, then back, then a frame between frame times.
    for (int index : {0, 9, 40, 3}) {
        Answer frame = Get(SessionPath(id) + "/frame?age=" + std::to_string(index * frameMs));
        ASSERT_EQ(frame.status, 200) << frame.bytes;
        EXPECT_EQ(frame.Header("Content-Type"), "application/octet-stream");
        EXPECT_EQ(frame.Header("X-Age-Ms"), std::to_string(index * frameMs));
        EXPECT_EQ(frame.Header("X-Width"), "96");
        EXPECT_EQ(frame.Header("X-Entities"), "1");
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both pictures' raw bytes on a
        // failure. The frame index in the message is what helps.
        EXPECT_TRUE(frame.bytes == Rgba(before.frames[index].picture)) << "frame " << index;
    }
    // An age between two frames is rounded down to the earlier one, and X-Age-Ms tells which was
    // drawn. With frames 33 ms apart, 5 * 33 + 7 = 172 is answered as 165, frame 5.
    Answer between = Get(SessionPath(id) + "/frame?age=" + std::to_string(5 * frameMs + 7));
    EXPECT_EQ(between.Header("X-Age-Ms"), std::to_string(5 * frameMs));
    EXPECT_TRUE(between.bytes == Rgba(before.frames[5].picture));

    // The value goes as a JSON number here, where other tests send text; both are accepted.
    ASSERT_EQ(Post(SessionPath(id) + "/param", {{"name", "size"}, {"value", 2.5}}).status, 200);
    Answer changed = Get(SessionPath(id) + "/frame?age=" + std::to_string(9 * frameMs));
    EXPECT_TRUE(changed.bytes == Rgba(after.frames[9].picture));
    // Without this check the one above would also pass if size made no visible difference, and the
    // write could have been lost unnoticed.
    EXPECT_FALSE(changed.bytes == Rgba(before.frames[9].picture));

    // Compressed for the page: one zlib stream of the same bytes, and the
    // empty picture past the run's end too.
    for (int age : {9 * frameMs, 9000}) {
        Answer packed = Get(SessionPath(id) + "/frame?format=deflate&age=" + std::to_string(age));
        Answer plain = Get(SessionPath(id) + "/frame?age=" + std::to_string(age));
        EXPECT_EQ(packed.Header("Content-Type"), "application/zlib");
        EXPECT_EQ(packed.Header("X-Age-Ms"), plain.Header("X-Age-Ms"));
        // The packed picture must be under a quarter of the plain one. The age of 9000 ms lies
        // well past the 2600 ms run, so the empty picture is held to the same bound.
        EXPECT_LT(packed.bytes.size(), plain.bytes.size() / 4) << "at " << age;
        EXPECT_TRUE(Inflate(packed.bytes, plain.bytes.size()) == plain.bytes) << "at " << age;
    }

    std::string error;
    std::vector<uint8_t> png = preview::EncodePng(after.frames[9].picture, &error);
    // PNG is compared byte for byte with the preview's own encoder. The picture is taken from
    // `after`, because the session still holds size 2.5.
    Answer asPng =
        Get(SessionPath(id) + "/frame?age=" + std::to_string(9 * frameMs) + "&format=png");
    EXPECT_EQ(asPng.Header("Content-Type"), "image/png");
    EXPECT_TRUE(asPng.bytes == std::string(png.begin(), png.end()));

    // Past the run's end: the empty picture, nothing alive.
    Answer late = Get(SessionPath(id) + "/frame?age=9000");
    EXPECT_EQ(late.status, 200);
    EXPECT_EQ(late.Header("X-Entities"), "0");
}

// A write that names the frame asked for next has it drawn at once; the
// frame is the new value's, and any other request first is answered as if
// nothing had been drawn ahead.
TEST_F(StudioTest, AFrameDrawnAheadOfItsAskingIsTheWrittenValuesOrGivesWay) {
    StartServer();
    const std::string path = SessionPath(NewSession("smoke.txt"));
    // Two references at different sizes, so a picture drawn for an earlier value can be told from
    // the right one.
    preview::Preview big = preview::RunPreview(Reference("smoke.txt", {"size=2.5"}));
    preview::Preview small = preview::RunPreview(Reference("smoke.txt", {"size=1.5"}));
    const int frameMs = big.frameMs;
    const std::string at9 = "/frame?age=" + std::to_string(9 * frameMs);
    // Writes size and names in `frame` the request that is expected next: its age and, where
    // given, its format. Just the status is returned, since the pictures are fetched separately.
    auto write = [&](const char* value, const json& frame) {
        return Post(path + "/param", {{"name", "size"}, {"value", value}, {"frame", frame}}).status;
    };
    // The plain case: the request that follows is the one named, at the same age and in the same
    // format.
    ASSERT_EQ(write("2.5", {{"age", 9 * frameMs}}), 200);
    EXPECT_TRUE(Get(path + at9).bytes == Rgba(big.frames[9].picture)) << "taken as drawn";

    // Frame 9 is announced in the deflate format, but frame 3 is asked for uncompressed. The
    // answer must be frame 3 with the new size of 1.5, not the picture that was announced.
    ASSERT_EQ(write("1.5", {{"age", 9 * frameMs}, {"format", "deflate"}}), 200);
    Answer other = Get(path + "/frame?age=" + std::to_string(3 * frameMs));
    EXPECT_EQ(other.Header("X-Age-Ms"), std::to_string(3 * frameMs)) << "another age";
    EXPECT_TRUE(other.bytes == Rgba(small.frames[3].picture)) << "another age";

    // Both writes announce the same frame. The picture for 2.5 may already be drawn when 1.5
    // arrives, and giving it out would show the older value.
    ASSERT_EQ(write("2.5", {{"age", 9 * frameMs}}), 200);
    ASSERT_EQ(write("1.5", {{"age", 9 * frameMs}}), 200);
    EXPECT_TRUE(Get(path + at9).bytes == Rgba(small.frames[9].picture)) << "after a second write";

    // The age matches the announcement and the format does not, so the answer must be a PNG and
    // not the raw pixels announced.
    ASSERT_EQ(write("2.5", {{"age", 9 * frameMs}}), 200);
    std::string error;
    std::vector<uint8_t> png = preview::EncodePng(big.frames[9].picture, &error);
    EXPECT_TRUE(Get(path + at9 + "&format=png").bytes == std::string(png.begin(), png.end()))
        << "another format";
    // Another kind of request comes between. It must get its own answer, and the frame asked for
    // after it must still be right.
    EXPECT_EQ(Get(path + "/curves").status, 200);
    EXPECT_TRUE(Get(path + at9).bytes == Rgba(big.frames[9].picture)) << "after other requests";
}

// The page asks for the frame with its write, not after the write's
// answer: the server holds the frame until that write is heard.
TEST_F(StudioTest, AFrameAskedForWithAWriteIsOfThatWritesValue) {
    // Writes carry a number in `write`, and a frame request names in `after` the write it must not
    // overtake. The test covers a write that comes late, one already heard, one refused and one
    // that never comes, then numbers that are not valid.
    StartServer();
    const std::string path = SessionPath(NewSession("smoke.txt"));
    preview::Preview big = preview::RunPreview(Reference("smoke.txt", {"size=2.5"}));
    preview::Preview small = preview::RunPreview(Reference("smoke.txt", {"size=1.5"}));
    const int age = 9 * big.frameMs;
    const std::string at9 = "/frame?age=" + std::to_string(age);
    // The session starts at 2.5 with write 1. The loop then writes 1.5 and 2.5 as writes 2 and 3,
    // so each one changes the size and a frame answered too early would show the other picture.
    ASSERT_EQ(Post(path + "/param", {{"name", "size"}, {"value", "2.5"}, {"write", 1}}).status,
              200);

    // Asked for first; the write follows a moment later, as from another connection.
    int write = 1;
    for (const char* value : {"1.5", "2.5"}) {
        ++write;
        // The thread reads `value` and `write` by reference. That holds because it is joined
        // before the loop moves on and changes either of them.
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(Post(path + "/param", {{"name", "size"},
                                             {"value", value},
                                             {"frame", {{"age", age}}},
                                             {"write", write}})
                          .status,
                      200);
        });
        // Sent while the writer is still in its 200 ms sleep, so the server has not yet seen the
        // write this request names and has to hold it.
        Answer frame = Get(path + at9 + "&after=" + std::to_string(write));
        writer.join();
        const preview::Preview& expected = std::string(value) == "1.5" ? small : big;
        EXPECT_TRUE(frame.bytes == Rgba(expected.frames[9].picture)) << value;
    }

    // A write already heard, or refused, holds nothing up.
    EXPECT_TRUE(Get(path + at9 + "&after=3").bytes == Rgba(big.frames[9].picture));
    // "big" is no number, so the write is refused with 400. Its number 4 must count as heard all
    // the same, or a page that sent both together would wait for a write that has already been
    // answered.
    EXPECT_EQ(Post(path + "/param", {{"name", "size"}, {"value", "big"}, {"write", 4}}).status,
              400);
    EXPECT_TRUE(Get(path + at9 + "&after=4").bytes == Rgba(big.frames[9].picture));
    // One that never comes holds the frame for a bounded time only.
    EXPECT_TRUE(Get(path + at9 + "&after=99").bytes == Rgba(big.frames[9].picture));

    // `after` has to be a whole number above zero; anything else is refused at once instead of
    // being taken as no wait.
    for (const char* bad : {"0", "-1", "x", "1.5"}) {
        EXPECT_EQ(Get(path + at9 + "&after=" + bad).status, 400) << bad;
    }
    // The same rule for `write` in the JSON body, where a number sent as text is refused too. Each
    // body also carries a valid size of 1.5, so the check after the loop can tell whether a
    // refused write changed the value all the same.
    for (const json& bad : {json(0), json("3"), json(1.5)}) {
        EXPECT_EQ(
            Post(path + "/param", {{"name", "size"}, {"value", "1.5"}, {"write", bad}}).status, 400)
            << bad;
    }
    EXPECT_TRUE(Get(path + at9).bytes == Rgba(big.frames[9].picture)) << "refused: not written";
}

// A flood at one session fills its own share and is refused beyond it,
// while another session is answered at once. Frames waiting for a write
// that never comes stand in for slow requests: each is in hand for 2 s.
TEST_F(StudioTest, OneSessionsFloodIsCappedAndDelaysNoOther) {
    // Nine requests are sent to a session whose share is eight. Each waits for a write number that
    // is never sent, and meanwhile a second session is asked for its state and timed.
    StartServer();
    const std::string flooded = SessionPath(NewSession("smoke.txt"));
    const std::string other = SessionPath(NewSession("smoke.txt"));
    const int cap = 8;
    std::vector<std::thread> flood;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves. No lock is needed, as the elements are read after the joins.
    std::vector<int> statuses(cap + 1, 0);
    for (int i = 0; i <= cap; ++i) {
        // `i` is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them.
        flood.emplace_back(
            [&, i] { statuses[i] = Get(flooded + "/frame?age=0&after=1000000").status; });
    }
    // Gives all nine requests time to arrive while the first ones are still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(other).status, 200);
    // The bound has to be shorter than what is left of the flood: held for 2 s and begun about 300
    // ms ago, it has some 1.7 s to go. An answer that had to wait for it would miss 1.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
        << "the other session waited for the flood";
    for (std::thread& request : flood) {
        request.join();
    }
    // The held requests end with 200 and not with an error: when the wait runs out, the frame is
    // drawn with the values as they are.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), cap);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 1) << "the one beyond the share";
    EXPECT_EQ(Get(flooded).status, 200) << "its share free again";
}

TEST_F(StudioTest, EditsGoThroughTheClassAndTheHistoryIsThePages) {
    StartServer();
    const std::string id = NewSession("smoke.txt");
    const std::string path = SessionPath(id);
    // The name is matched without regard to case, and the answer lists the parameter under its own
    // name, size. The text comes back in the module's format with five decimals, not as it was
    // sent.
    Answer set = Post(path + "/param", {{"name", "SIZE"}, {"value", "3"}});
    ASSERT_EQ(set.status, 200) << set.bytes;
    EXPECT_EQ(Param(set.body, "size")["text"], "3.00000");
    EXPECT_TRUE(set.body["dirty"].get<bool>());
    Answer other = Post(path + "/param", {{"name", "duration"}, {"value", 1200}});
    // The end of the run follows the duration just written.
    EXPECT_EQ(other.body["runEndMs"], 1200);
    // Written back to the file's values, the session is as read.
    ASSERT_EQ(Post(path + "/param", {{"name", "size"}, {"value", "4"}}).status, 200);
    Answer back = Post(path + "/param", {{"name", "duration"}, {"value", "2600"}});
    // `dirty` compares the values with the file's; it does not record that something was written.
    // Four writes have been made by now, and the session is clean again.
    EXPECT_FALSE(back.body["dirty"].get<bool>());
    // Undo and redo are the page's; the server keeps no history of its own.
    EXPECT_FALSE(back.body.contains("canUndo"));
    EXPECT_EQ(Post(path + "/undo").status, 404);
    EXPECT_EQ(Post(path + "/redo").status, 404);
}

TEST_F(StudioTest, TheViewChangesTheFrameAndIsChecked) {
    StartServer();
    const std::string id = NewSession("fireball.txt");
    // Sets the whole view in one request. The preview settings built below repeat it field by
    // field, so a field the server dropped or misread would show in the picture.
    Answer view = Put(SessionPath(id) + "/view",
                      {{"width", 64},
                       {"height", 48},
                       {"fps", 10},
                       {"background", "203040"},
                       {"grid", true},
                       {"frameAll", true},
                       {"camera", {{"position", {0, 60, 200}}, {"fov", 45}}},
                       {"events", {{"count", 3}, {"layout", "scatter"}, {"seed", 7}}}});
    ASSERT_EQ(view.status, 200) << view.bytes;
    EXPECT_EQ(view.body["view"]["camera"]["position"], json({0, 60, 200}));
    // Ten frames a second are 100 ms apart, so the age of 250 asked for below is rounded down to
    // 200, which is frame 2.
    EXPECT_EQ(view.body["frameMs"], 100);

    preview::PreviewSettings settings = Reference("fireball.txt");
    settings.width = 64;
    settings.height = 48;
    settings.fps = 10;
    // The request gives six hex digits of colour; the setting also holds alpha in its top byte,
    // here fully opaque.
    settings.background = 0xFF203040;
    settings.grid = true;
    settings.frameAll = true;
    settings.camera.position[1] = 60.0f;
    settings.camera.position[2] = 200.0f;
    settings.camera.fovDegrees = 45.0f;
    settings.events = 3;
    settings.layout = preview::EventLayout::Scatter;
    settings.seed = 7;
    preview::Preview reference = preview::RunPreview(settings);
    Answer frame = Get(SessionPath(id) + "/frame?age=250");
    EXPECT_EQ(frame.Header("X-Age-Ms"), "200");
    EXPECT_EQ(frame.Header("X-Height"), "48");
    // Three events were asked for, and all three are alive at this age.
    EXPECT_EQ(frame.Header("X-Entities"), "3");
    EXPECT_TRUE(frame.bytes == Rgba(reference.frames[2].picture));
}

// A PNG of straight RGBA pixels, some see-through, for a background image.
std::string SkyPng(int width, int height, uint32_t tint) {
    preview::Image sky(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The left quarter is see-through: at width 40, columns 0 to 9 get alpha 0x60, about
            // 38 percent. Red grows along x and green along y, so a flipped or wrongly scaled
            // image would not match. `tint` fills the low byte and must stay below 256, or it
            // would spill into green.
            const uint32_t alpha = x < width / 4 ? 0x60u : 0xFFu;
            sky.pixels[(size_t)y * width + x] = alpha << 24 | (uint32_t)(x * 255 / width) << 16 |
                                                (uint32_t)(y * 255 / height) << 8 | tint;
        }
    }
    std::string error;
    const std::vector<uint8_t> bytes = preview::EncodePngWithAlpha(sky, &error);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(StudioTest, ABackgroundImageIsThePreviewsAndFollowsItsFile) {
    WriteFile(Workspace() / "sky.png", SkyPng(40, 30, 0x80));
    StartServer();
    EXPECT_EQ(Get("/api/info").body["images"], json({"sky.png"}));
    const std::string id = NewSession("fireball.txt");
    const std::string path = SessionPath(id);
    const json size = {{"width", 64}, {"height", 48}};
    ASSERT_EQ(Put(path + "/view", size).status, 200);
    // Taken before any image is set. It shows later that the image changes the picture and that
    // removing it brings the old picture back exactly.
    Answer plain = Get(path + "/frame?age=300");
    Answer view = Put(path + "/view", {{"backgroundImage", "sky.png"}});
    ASSERT_EQ(view.status, 200) << view.bytes;
    EXPECT_EQ(view.body["view"]["backgroundImage"], "sky.png");

    preview::PreviewSettings settings = Reference("fireball.txt");
    settings.width = 64;
    settings.height = 48;
    // The session names the image relative to the workspace; a preview run directly needs the full
    // path.
    settings.backgroundImage = (Workspace() / "sky.png").string();
    const preview::Preview reference = preview::RunPreview(settings);
    Answer frame = Get(path + "/frame?age=300");
    EXPECT_TRUE(frame.bytes == Rgba(reference.frames[9].picture));
    EXPECT_FALSE(frame.bytes == plain.bytes);
    // Past the end of the run the picture is the image alone.
    Answer after = Get(path + "/frame?age=60000");
    {
        // A session of the test's own, given the same settings, supplies the picture with no
        // effect in it. The block ends it before the image file is rewritten.
        preview::PreviewSession session(settings.modulePath);
        session.Configure(settings);
        EXPECT_TRUE(after.bytes == Rgba(session.Backdrop()));
    }

    // A changed file is read again; null goes back to the colour.
    WriteFile(Workspace() / "sky.png", SkyPng(20, 10, 0x10));
    // The State names it; the next frame reads it again.
    EXPECT_EQ(Get(path).body["filesChanged"], json({"sky.png"}));
    // `settings` holds the path and not the pixels, so this new run reads the rewritten file as
    // the server must.
    EXPECT_TRUE(Get(path + "/frame?age=300").bytes ==
                Rgba(preview::RunPreview(settings).frames[9].picture));
    EXPECT_EQ(Put(path + "/view", {{"backgroundImage", nullptr}}).body["view"]["backgroundImage"],
              json(nullptr));
    EXPECT_TRUE(Get(path + "/frame?age=300").bytes == plain.bytes);
}

// Side A is the pinned copy and side B the values being edited. The original frame is taken first,
// so that A can be checked after B has moved on.
TEST_F(StudioTest, ComparePinsSideAAndListsWhatDiffers) {
    StartServer();
    const std::string id = NewSession("smoke.txt");
    const std::string path = SessionPath(id);
    Answer original = Get(path + "/frame?age=500");
    // With nothing pinned there is no side A, so swapping and asking for its frame both answer
    // 409: the request is well formed, but the session's state does not allow it.
    EXPECT_EQ(Post(path + "/swap").status, 409);
    EXPECT_EQ(Get(path + "/frame?age=500&side=A").status, 409);
    Answer pinned = Post(path + "/pin");
    ASSERT_EQ(pinned.status, 200) << pinned.bytes;
    EXPECT_TRUE(pinned.body["pinned"].get<bool>());
    // Straight after pinning both sides hold the same values, so nothing is listed.
    EXPECT_TRUE(pinned.body["differs"].empty());

    Answer changed = Post(path + "/param", {{"name", "size"}, {"value", "6"}});
    EXPECT_EQ(changed.body["differs"], json({"size"}));
    // Holds side A's values for the parameters named in `differs`: A keeps the file's 4 while the
    // session has 6.
    EXPECT_EQ(changed.body["pinnedValues"], json({{"size", "4.00000"}}));
    Answer a = Get(path + "/frame?age=500&side=A");
    Answer b = Get(path + "/frame?age=500&side=B");
    EXPECT_TRUE(a.bytes == original.bytes);
    EXPECT_FALSE(b.bytes == original.bytes);
    // The view moves both sides.
    ASSERT_EQ(Put(path + "/view", {{"width", 32}, {"height", 32}}).status, 200);
    EXPECT_EQ(Get(path + "/frame?age=500&side=A").Header("X-Width"), "32");

    // A swap exchanges the two sides: the session gets 4 back and A now holds 6. The same name
    // still differs, with the values the other way round.
    Answer swapped = Post(path + "/swap");
    EXPECT_EQ(Param(swapped.body, "size")["text"], "4.00000");
    EXPECT_EQ(swapped.body["differs"], json({"size"}));
    EXPECT_EQ(swapped.body["pinnedValues"], json({{"size", "6.00000"}}));
    Answer unpinned = Post(path + "/unpin");
    EXPECT_FALSE(unpinned.body["pinned"].get<bool>());
    // With the pin gone, a second unpin is refused like the swap at the start.
    EXPECT_EQ(Post(path + "/unpin").status, 409);
}

TEST_F(StudioTest, SaveWritesTheModulesOwnAutosave) {
    StartServer();
    const std::string id = NewSession("smoke.txt");
    const std::string path = SessionPath(id);
    ASSERT_EQ(Post(path + "/param", {{"name", "size"}, {"value", "2.25"}}).status, 200);
    // Saving under another name also moves the session to that file: it becomes the open effect,
    // and the session is no longer dirty.
    Answer saved = Post(path + "/save", {{"path", "mine.txt"}});
    ASSERT_EQ(saved.status, 200) << saved.bytes;
    EXPECT_EQ(saved.body["effect"], "mine.txt");
    EXPECT_FALSE(saved.body["dirty"].get<bool>());

    // What the module itself writes for the same settings.
    const std::string expected = (Workspace() / "expected.out").string();
    {
        preview::PreviewSession session(KIV_PLUGIN_PATH);
        session.Configure(Reference("smoke.txt", {"size=2.25"}));
        // Save is called on the module's class directly, with the same size set, so the two files
        // can be compared byte for byte.
        ASSERT_EQ(session.Class()->Save(expected.c_str()), 1);
    }
    EXPECT_EQ(ReadFile(Workspace() / "mine.txt"), ReadFile(expected));
    // The file the session was opened from must stay as the example it was copied from.
    EXPECT_EQ(ReadFile(Workspace() / "smoke.txt"), ReadFile(KIV_EXAMPLES_DIR "/smoke.txt"));

    // Saving as a file that exists asks for "replace"; the open file's own name does not.
    const std::string before = ReadFile(Workspace() / "fireball.txt");
    Answer taken = Post(path + "/save", {{"path", "fireball.txt"}});
    EXPECT_EQ(taken.status, 409);
    // `exists` tells the page that this 409 can be settled by asking the user to replace the file,
    // unlike the 409 for a change on disk. The default of false makes an absent key fail the check
    // instead of throwing.
    EXPECT_TRUE(taken.body.value("exists", false)) << taken.bytes;
    EXPECT_EQ(ReadFile(Workspace() / "fireball.txt"), before);
    // `replace` has to be a JSON boolean. Text such as "yes" is refused, so a file is not
    // overwritten on a loosely written request.
    EXPECT_EQ(Post(path + "/save", {{"path", "fireball.txt"}, {"replace", "yes"}}).status, 400);
    EXPECT_EQ(Post(path + "/save", {{"path", "mine.txt"}}).status, 200);
    // This save makes fireball.txt the open file, so mine.txt is opened again below before the
    // test goes on.
    ASSERT_EQ(Post(path + "/save", {{"path", "fireball.txt"}, {"replace", true}}).status, 200);
    EXPECT_EQ(ReadFile(Workspace() / "fireball.txt"), ReadFile(Workspace() / "mine.txt"));
    ASSERT_EQ(Post(path + "/open", {{"path", "mine.txt"}}).status, 200);

    // Saved in place, and opened again, it holds the same values.
    ASSERT_EQ(Post(path + "/param", {{"name", "duration"}, {"value", "900"}}).status, 200);
    // Without a path the save goes to the open file. The duration of 900 is read back from disk by
    // the open that follows, along with the size saved earlier.
    ASSERT_EQ(Post(path + "/save").status, 200);
    Answer opened = Post(path + "/open", {{"path", "mine.txt"}});
    ASSERT_EQ(opened.status, 200) << opened.bytes;
    EXPECT_EQ(Param(opened.body, "duration")["text"], "900");
    EXPECT_EQ(Param(opened.body, "size")["text"], "2.25000");
}

TEST_F(StudioTest, AChangeOnDiskIsShownAndSettledEitherWay) {
    StartServer();
    const std::string id = NewSession("smoke.txt");
    const std::string path = SessionPath(id);
    // An edit that is not saved, so the session and the changed file each hold something the other
    // lacks.
    ASSERT_EQ(Post(path + "/param", {{"name", "size"}, {"value", "2"}}).status, 200);
    const std::string original = ReadFile(Workspace() / "smoke.txt");
    std::string changed = original;
    // The searched text is 15 characters long and so is its replacement. If the example no longer
    // had that line, find would return npos and replace would throw, instead of the test going on
    // with an unchanged file.
    changed.replace(changed.find("duration = 2600"), 15, "duration = 1500");
    WriteFile(Workspace() / "smoke.txt", changed + "\n");

    Answer state = Get(path);
    EXPECT_TRUE(state.body["diskChanged"].get<bool>());
    // Noticing the change does not apply it: the session keeps its own duration until the user
    // chooses.
    EXPECT_EQ(Param(state.body, "duration")["text"], "2600");
    // What the file holds otherwise than the session is named: its duration, and size.
    EXPECT_EQ(state.body["diskDiffers"], json({"duration", "size"}));
    // Until the change is settled, saving would overwrite what someone else wrote, so it is
    // refused, and so is an export.
    EXPECT_EQ(Post(path + "/save").status, 409);
    EXPECT_EQ(Get(path + "/export/sheet").status, 409);

    // Taking "mine" keeps the session's values and accepts the file as it now stands. The session
    // is dirty, since its duration of 2600 and size of 2 are not what the file holds.
    Answer mine = Post(path + "/reload", {{"take", "mine"}});
    ASSERT_EQ(mine.status, 200) << mine.bytes;
    EXPECT_FALSE(mine.body["diskChanged"].get<bool>());
    EXPECT_TRUE(mine.body["dirty"].get<bool>());
    EXPECT_EQ(Param(mine.body, "duration")["text"], "2600");
    EXPECT_EQ(Param(mine.body, "size")["text"], "2.00000");

    // The earlier write had one more newline at its end, so this content differs from the version
    // just settled and counts as a new change.
    WriteFile(Workspace() / "smoke.txt", changed);
    EXPECT_TRUE(Get(path).body["diskChanged"].get<bool>());
    // Taking "disk" drops the session's edits: the duration comes from the changed file and size
    // returns to 4, which leaves nothing unsaved.
    Answer disk = Post(path + "/reload", {{"take", "disk"}});
    ASSERT_EQ(disk.status, 200) << disk.bytes;
    EXPECT_EQ(Param(disk.body, "duration")["text"], "1500");
    EXPECT_EQ(Param(disk.body, "size")["text"], "4.00000");
    EXPECT_FALSE(disk.body["dirty"].get<bool>());
    EXPECT_EQ(Post(path + "/reload", {{"take", "neither"}}).status, 400);
    EXPECT_FALSE(disk.body["effectGone"].get<bool>());

    // Deleted (or moved away), the open file is written again by a plain save.
    ASSERT_EQ(Post(path + "/param", {{"name", "size"}, {"value", "3"}}).status, 200);
    std::filesystem::rename(Workspace() / "smoke.txt", Workspace() / "moved.txt");
    Answer gone = Get(path);
    EXPECT_TRUE(gone.body["diskChanged"].get<bool>());
    EXPECT_TRUE(gone.body["effectGone"].get<bool>());
    // Unlike the refused save above, this one goes through although `diskChanged` is set: with the
    // file gone there is nothing to overwrite.
    Answer again = Post(path + "/save");
    ASSERT_EQ(again.status, 200) << again.bytes;
    EXPECT_FALSE(again.body["diskChanged"].get<bool>());
    EXPECT_FALSE(again.body["effectGone"].get<bool>());
    EXPECT_NE(ReadFile(Workspace() / "smoke.txt").find("size = 3.00000"), std::string::npos);
}

TEST_F(StudioTest, AModelFileThatChangesIsLoadedAgain) {
    // A tetrahedron, then the same three times as large.
    const std::string faces = "f 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n";
    const std::string small = "v 0 1 0\nv -1 -1 -1\nv 1 -1 -1\nv 0 -1 1\n" + faces;
    const std::string large = "v 0 3 0\nv -3 -3 -3\nv 3 -3 -3\nv 0 -3 3\n" + faces;
    WriteFile(Workspace() / "rock.obj", small);
    std::string effect = ReadFile(Workspace() / "shockwave.txt");
    // Points a copy of the shockwave effect at the test's own model. The 17 characters replaced
    // are the whole of "model = shockwave"; if they were absent, replace would throw.
    effect.replace(effect.find("model = shockwave"), 17, "model = rock.obj");
    WriteFile(Workspace() / "rock.txt", effect);
    StartServer();
    const std::string id = NewSession("rock.txt");
    Answer before = Get(SessionPath(id) + "/frame?age=200");
    // Kept to show below that reading the state does not touch the worker: had it reloaded
    // anything, the version could have moved.
    const json version = Get(SessionPath(id)).body["curvesVersion"];
    WriteFile(Workspace() / "rock.obj", large);
    Answer state = Get(SessionPath(id));
    // A model holds no edits: nothing to settle, it is read again before
    // the next frame. Reading the State leaves the worker as it is.
    EXPECT_FALSE(state.body["diskChanged"].get<bool>());
    EXPECT_EQ(state.body["filesChanged"], json({"rock.obj"}));
    EXPECT_EQ(state.body["curvesVersion"], version);
    // Asking for a frame is what reads the model again, so the picture changes here and the list
    // of changed files is empty afterwards.
    Answer after = Get(SessionPath(id) + "/frame?age=200");
    EXPECT_FALSE(after.bytes == before.bytes);
    EXPECT_EQ(Get(SessionPath(id)).body["filesChanged"], json::array());
    preview::Preview reference = preview::RunPreview(
        Reference("rock.txt", {"model=" + (Workspace() / "rock.obj").string()}));
    // Integer division picks the frame as the server does, rounding down: with frames 33 ms apart,
    // 200 / 33 is 6.
    EXPECT_TRUE(after.bytes == Rgba(reference.frames[200 / reference.frameMs].picture));

    // Gone, it is reported and the model last read stays; back, it is read.
    std::filesystem::remove(Workspace() / "rock.obj");
    EXPECT_EQ(Get(SessionPath(id)).body["filesChanged"], json({"rock.obj"}));
    EXPECT_TRUE(Get(SessionPath(id) + "/frame?age=200").bytes == after.bytes);
    const json errors = Get(SessionPath(id)).body["fileErrors"];
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["file"], "rock.obj");
    EXPECT_NE(errors[0]["error"].get<std::string>().find("not found"), std::string::npos);
    // The first shape again, so the picture must equal the very first one, and the error goes once
    // the file has been read.
    WriteFile(Workspace() / "rock.obj", small);
    EXPECT_TRUE(Get(SessionPath(id) + "/frame?age=200").bytes == before.bytes);
    EXPECT_EQ(Get(SessionPath(id)).body["fileErrors"], json::array());
}

// The model and the background image change together and the image no
// longer decodes: both failures are reported, the last good picture stays,
// and the model is not read again until it changes again.
TEST_F(StudioTest, AFileThatFailsIsReportedAndARefusedReloadWaitsForTheNextChange) {
    const std::string faces = "f 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n";
    // Builds the tetrahedron of the test above at any whole scale, so each version of the file
    // gives a different picture.
    auto tetrahedron = [&](int scale) {
        const std::string s = std::to_string(scale);
        return "v 0 " + s + " 0\nv -" + s + " -" + s + " -" + s + "\nv " + s + " -" + s + " -" + s +
               "\nv 0 -" + s + " " + s + "\n" + faces;
    };
    WriteFile(Workspace() / "rock.obj", tetrahedron(1));
    WriteFile(Workspace() / "sky.png", SkyPng(40, 30, 0x80));
    std::string effect = ReadFile(Workspace() / "shockwave.txt");
    effect.replace(effect.find("model = shockwave"), 17, "model = rock.obj");
    WriteFile(Workspace() / "rock.txt", effect);
    StartServer();
    const std::string id = NewSession("rock.txt");
    const std::string path = SessionPath(id);
    ASSERT_EQ(Put(path + "/view", {{"backgroundImage", "sky.png"}}).status, 200);
    const Answer before = Get(path + "/frame?age=200");

    // The new model is a good one; it is the image that cannot be read. The old picture has to
    // stay as a whole, not the new model over the old backdrop.
    WriteFile(Workspace() / "rock.obj", tetrahedron(3));
    WriteFile(Workspace() / "sky.png", "not a picture");
    EXPECT_EQ(Get(path).body["filesChanged"], json({"rock.obj", "sky.png"}));
    // The first round makes the failed attempt. The next two show that the errors stay listed, the
    // files do not count as changed again and the session remains ready.
    for (int poll = 0; poll < 3; ++poll) {
        Answer frame = Get(path + "/frame?age=200");
        ASSERT_EQ(frame.status, 200) << frame.bytes;
        EXPECT_TRUE(frame.bytes == before.bytes) << "poll " << poll;
        const Answer state = Get(path);
        EXPECT_EQ(state.body["state"], "ready");
        EXPECT_EQ(state.body["filesChanged"], json::array());
        const json& errors = state.body["fileErrors"];
        ASSERT_EQ(errors.size(), 2u) << errors.dump();
        EXPECT_EQ(errors[0]["file"], "rock.obj");
        EXPECT_EQ(errors[1]["file"], "sky.png");
        EXPECT_NE(errors[1]["error"].get<std::string>().find("sky.png"), std::string::npos);
        // For the model just the presence of a message is checked, while the image's message has
        // to name its file.
        EXPECT_FALSE(errors[0]["error"].get<std::string>().empty());
    }

    // Both files good again: read, the errors gone, the preview's picture.
    WriteFile(Workspace() / "sky.png", SkyPng(20, 10, 0x10));
    // A third scale, neither the one last shown nor the one refused, so a match with the reference
    // can come from this file alone.
    WriteFile(Workspace() / "rock.obj", tetrahedron(2));
    EXPECT_EQ(Get(path).body["filesChanged"], json({"rock.obj", "sky.png"}));
    const Answer after = Get(path + "/frame?age=200");
    EXPECT_EQ(Get(path).body["fileErrors"], json::array());
    preview::PreviewSettings settings =
        Reference("rock.txt", {"model=" + (Workspace() / "rock.obj").string()});
    settings.backgroundImage = (Workspace() / "sky.png").string();
    const preview::Preview reference = preview::RunPreview(settings);
    EXPECT_TRUE(after.bytes == Rgba(reference.frames[200 / reference.frameMs].picture));
}

TEST_F(StudioTest, ExportsAndCurvesAreThePreviewsOwn) {
    StartServer();
    const std::string id = NewSession("fireball.txt");
    // The State names the curves' version; the curves come apart, of that version.
    auto curvesOf = [&](const Answer& state) {
        // Fetches the curves and checks that they belong to the state passed in. That state must
        // be the session's latest, because the endpoint gives the current version.
        Answer curves = Get(SessionPath(id) + "/curves");
        EXPECT_EQ(curves.status, 200);
        EXPECT_EQ(curves.body["version"], state.body["curvesVersion"]);
        return curves.body["curves"];
    };
    const Answer opened = Get(SessionPath(id));
    const json original = curvesOf(opened);
    const Answer edited =
        Post(SessionPath(id) + "/param", {{"name", "duration"}, {"value", "400"}});
    ASSERT_EQ(edited.status, 200);
    EXPECT_NE(edited.body["curvesVersion"], opened.body["curvesVersion"]);
    // explode-preview fireball.txt --set duration=400 with the session's view.
    const preview::PreviewSettings reference = Reference("fireball.txt", {"duration=400"});
    // Frames of the edited effect, used for the exports and for the last frame check, while the
    // curves come from a sampling of their own.
    preview::Preview run = preview::RunPreview(reference);
    // The curves are the host's samples of the class as edited.
    preview::Curves curves = preview::SampleCurves(reference);
    const json shown = curvesOf(edited);
    // Has to hold before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(shown["samples"].size(), curves.samples.size());
    for (size_t i = 0; i < curves.samples.size(); i += 50) {
        EXPECT_EQ(shown["samples"][i]["timeMs"], curves.samples[i].timeMs);
        // Read back as float: the JSON holds the number as a double, and the sample it came from
        // is a float, so the two can be compared exactly.
        EXPECT_EQ(shown["samples"][i]["size"].get<float>(), curves.samples[i].size);
        EXPECT_EQ(shown["samples"][i]["color"], curves.samples[i].color);
    }
    // Back to the file's values, by writing them and by a swap to the other
    // worker: each a new version, each with the file's curves again.
    const json duration = {{"name", "duration"}, {"value", Param(opened.body, "duration")["text"]}};
    const Answer undone = Post(SessionPath(id) + "/param", duration);
    EXPECT_EQ(curvesOf(undone), original);
    // Pinned while the duration is the file's, so side A keeps the original curves. The session is
    // then set to 400, and the swap has to bring those curves back.
    ASSERT_EQ(Post(SessionPath(id) + "/pin", json::object()).status, 200);
    ASSERT_EQ(Post(SessionPath(id) + "/param", {{"name", "duration"}, {"value", "400"}}).status,
              200);
    const Answer swapped = Post(SessionPath(id) + "/swap", json::object());
    EXPECT_NE(swapped.body["curvesVersion"], undone.body["curvesVersion"]);
    EXPECT_EQ(curvesOf(swapped), original);
    ASSERT_EQ(Post(SessionPath(id) + "/unpin", json::object()).status, 200);
    // The swap left the session at the file's duration. It is set to 400 once more so that the
    // exports match `run`.
    ASSERT_EQ(Post(SessionPath(id) + "/param", {{"name", "duration"}, {"value", "400"}}).status,
              200);
    preview::OutputOptions options;
    options.sheetPath = "fireball.png";
    options.gifPath = "fireball.gif";
    options.tracePath = "fireball.csv";
    options.flipbookPath = "fireball-flipbook.png";
    // Encodes the expected files in this process. The names set in the options serve again below,
    // as the file names the downloads must offer.
    preview::OutputFiles files =
        preview::EncodeOutputs(run, options, preview::RunForOutputs(reference, run, options));
    // In the order EncodeOutputs adds them: sheet, GIF, trace, flipbook and its description.
    const char* const kinds[][2] = {{"sheet", "image/png"},
                                    {"gif", "image/gif"},
                                    {"trace", "text/csv"},
                                    {"flipbook", "image/png"},
                                    {"flipbook.json", "application/json"}};
    // Four paths were set, but the flipbook adds a description beside its picture, which makes
    // five. The loop indexes `kinds` and the files together, so both need this order.
    ASSERT_EQ(files.Paths().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        Answer file = Get(SessionPath(id) + "/export/" + kinds[i][0]);
        ASSERT_EQ(file.status, 200) << kinds[i][0] << ": " << file.bytes;
        EXPECT_EQ(file.Header("Content-Type"), kinds[i][1]);
        EXPECT_NE(file.Header("Content-Disposition").find(files.Paths()[i]), std::string::npos)
            << file.Header("Content-Disposition");
        EXPECT_TRUE(file.bytes == std::string(files.Bytes(i).begin(), files.Bytes(i).end()))
            << kinds[i][0];
    }
    // The session carries on where it was.
    Answer frame = Get(SessionPath(id) + "/frame?age=99");
    // An age of 99 ms falls on frame 3 with frames 33 ms apart, and the picture still shows the
    // duration of 400, so exporting has not disturbed the session.
    EXPECT_TRUE(frame.bytes == Rgba(run.frames[3].picture));
    EXPECT_EQ(Get(SessionPath(id) + "/export/nothing").status, 404);

    // The flipbook's cell and frame count are the preview's options.
    preview::OutputOptions small = options;
    small.flipbookCell = 32;
    small.flipbookFrames = 4;
    preview::OutputFiles smallFiles =
        preview::EncodeOutputs(run, small, preview::RunForOutputs(reference, run, small));
    // Index 3 is the flipbook's picture and 4 its description, the two outputs compared here with
    // the smaller cell and frame count.
    for (size_t i : {3u, 4u}) {
        Answer file = Get(SessionPath(id) + "/export/" + kinds[i][0] + "?cell=32&frames=4");
        ASSERT_EQ(file.status, 200) << file.bytes;
        EXPECT_TRUE(file.bytes ==
                    std::string(smallFiles.Bytes(i).begin(), smallFiles.Bytes(i).end()))
            << kinds[i][0];
    }
    for (const char* bad : {"cell=33", "cell=-32", "cell=x", "frames=-1", "frames=99999999999"}) {
        Answer refused = Get(SessionPath(id) + "/export/flipbook?" + bad);
        // Dividing by 100 accepts any status from 400 to 499: what matters is that the request is
        // refused as the caller's mistake. The last value, 99999999999, is more than a 32-bit
        // integer can hold.
        EXPECT_EQ(refused.status / 100, 4) << bad << ": " << refused.bytes;
    }
}

}  // namespace
}  // namespace test
