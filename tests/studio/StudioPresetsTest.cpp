// The presets: the workspace's effects and the examples listed, thumbnails
// made once per file stamp, bad names refused, and an example copied into
// the workspace under a free name while its own file stays as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/studio/StudioFixture.h"
#include "tests/studio/StudioTestFiles.h"
#include "tools/preview/drawing/BackgroundImage.h"

namespace test {
namespace {

// Gives each test an examples folder of its own beside the workspace, so that a test can check
// that the examples stay untouched without risking the files in KIV_EXAMPLES_DIR. Its StartServer
// hides the overloads of StudioTest, so a test here has to say which examples folder the server
// gets.
class StudioPresetsTest : public StudioTest {
protected:
    void SetUp() override {
        StudioTest::SetUp();
        std::filesystem::create_directories(Examples());
        // The copy is flat, and copy_file throws on a subfolder or on a target that exists, so
        // KIV_EXAMPLES_DIR has to hold plain files only.
        for (const auto& entry : std::filesystem::directory_iterator(KIV_EXAMPLES_DIR)) {
            std::filesystem::copy_file(entry.path(), Examples() / entry.path().filename());
        }
    }
    // The server with `examples` as its examples' folder.
    void StartServer(const std::filesystem::path& examples) {
        studio::StudioOptions options = Options();
        options.examplesFolder = examples.string();
        // The qualified name is needed: the StartServer above hides the base's, and takes a path,
        // not options.
        StudioTest::StartServer(options);
    }
    // A sibling of the workspace, so that "../workspace/fireball.txt" seen from here names a real
    // file and a refusal cannot be put down to a missing one.
    std::filesystem::path Examples() const { return Workspace().parent_path() / "examples"; }

    // The name goes into the query as given, so a caller can pass one that is percent-encoded
    // already. With part "layout", the name fireball.txt from the workspace gives
    // /api/presets/layout?from=workspace&name=fireball.txt.
    static std::string ThumbnailPath(const std::string& from, const std::string& name,
                                     const char* part = "thumbnail") {
        return std::string("/api/presets/") + part + "?from=" + from + "&name=" + name;
    }
};

TEST_F(StudioPresetsTest, ListsTheWorkspaceAndTheExamples) {
    StartServer(Examples());
    // Written after the start, so the list has to show the folder as it is when asked, not as it
    // was when the server came up.
    WriteFile(Workspace() / "mine.txt", "size=2\n");
    Answer list = Get("/api/presets");
    ASSERT_EQ(list.status, 200) << list.bytes;
    std::vector<std::string> examples;
    for (const auto& entry : std::filesystem::directory_iterator(KIV_EXAMPLES_DIR)) {
        examples.push_back(entry.path().filename().string());
    }
    // A directory_iterator gives its entries in no set order, while vectors compare element by
    // element: the server's list must come sorted by byte value as well.
    std::sort(examples.begin(), examples.end());
    EXPECT_EQ(list.body["examples"].get<std::vector<std::string>>(), examples);
    // Expects the workspace to begin with the same files as the examples, which leaves mine.txt as
    // the one difference.
    std::vector<std::string> workspace = examples;
    workspace.push_back("mine.txt");
    std::sort(workspace.begin(), workspace.end());
    EXPECT_EQ(list.body["workspace"].get<std::vector<std::string>>(), workspace);
}

// The flipbook is made once for a file as it is; a changed file gets a new
// one, and a file of the same name in the other folder has its own.
TEST_F(StudioPresetsTest, ThumbnailsAreMadeOncePerFileStamp) {
    StartServer(Examples());
    // The first request for this file, hence "made"; the steps below depend on this order, each
    // one on what the server has cached so far.
    Answer made = Get(ThumbnailPath("workspace", "fireball.txt"));
    ASSERT_EQ(made.status, 200) << made.bytes;
    EXPECT_EQ(made.Header("Content-Type"), "image/png");
    EXPECT_EQ(made.Header("X-Thumbnail"), "made");
    // Decoding shows that the bytes are a real PNG and gives the size that the layout has to agree
    // with.
    const preview::Image picture = preview::DecodePngPicture(made.bytes, "thumbnail");

    // The layout was never asked for before, yet it counts as cached: picture and layout come from
    // one making, so asking for either spares the other.
    Answer layout = Get(ThumbnailPath("workspace", "fireball.txt", "layout"));
    ASSERT_EQ(layout.status, 200) << layout.bytes;
    EXPECT_EQ(layout.Header("X-Thumbnail"), "cached");
    EXPECT_EQ(layout.body["cell"], studio::THUMBNAIL_CELL);
    EXPECT_EQ(layout.body["frames"], studio::THUMBNAIL_FRAMES);
    // The flipbook is a grid of square cells: its width is columns times the cell, its height rows
    // times the cell, with no margin left over.
    EXPECT_EQ(picture.width, layout.body["columns"].get<int>() * studio::THUMBNAIL_CELL);
    EXPECT_EQ(picture.height, layout.body["rows"].get<int>() * studio::THUMBNAIL_CELL);

    Answer again = Get(ThumbnailPath("workspace", "fireball.txt"));
    EXPECT_EQ(again.Header("X-Thumbnail"), "cached");
    EXPECT_EQ(again.bytes, made.bytes);

    // The same file name again, but the other folder: a cache that went by name alone would answer
    // "cached" here.
    Answer example = Get(ThumbnailPath("examples", "fireball.txt"));
    EXPECT_EQ(example.Header("X-Thumbnail"), "made");

    // Puts another effect's text under the same name. "made" shows that the change was noticed,
    // and the differing bytes that the new text was drawn, not the old picture sent again.
    WriteFile(Workspace() / "fireball.txt", ReadFile(Workspace() / "smoke.txt"));
    Answer changed = Get(ThumbnailPath("workspace", "fireball.txt"));
    ASSERT_EQ(changed.status, 200) << changed.bytes;
    EXPECT_EQ(changed.Header("X-Thumbnail"), "made");
    EXPECT_NE(changed.bytes, made.bytes);
}

// Sends bad names to the thumbnail, layout and copy routes. Several of them point at files that do
// exist, so that the status tells a refused name (400) from a file not found (404).
TEST_F(StudioPresetsTest, BadNamesAreRefused) {
    StartServer(Examples());
    WriteFile(Outside() / "secret.txt", "size=1\n");
    // Where the system makes no links, no file has that name.
    const bool link = MakeLink(Outside() / "secret.txt", Workspace() / "link.txt");
    // The name is fine and the file is there, so the 400 for it has to come from its text, which
    // does not parse as an effect.
    WriteFile(Workspace() / "broken.txt", "this is not a setting\n");
    struct Case {
        std::string path;
        int status;
    };
    // The name starting with %2F decodes to an absolute path. The link was made in the workspace
    // only, so the examples answer 404 for it whether or not the system makes links.
    std::vector<Case> cases = {
        {ThumbnailPath("elsewhere", "fireball.txt"), 400},
        {ThumbnailPath("workspace", ""), 400},
        {ThumbnailPath("workspace", "fireball.obj"), 400},
        {ThumbnailPath("workspace", "missing.txt"), 404},
        {ThumbnailPath("workspace", "../outside/secret.txt"), 400},
        {ThumbnailPath("workspace", "%2Fetc%2Fpasswd.txt"), 400},
        {ThumbnailPath("workspace", "link.txt"), link ? 403 : 404},
        {ThumbnailPath("workspace", "broken.txt"), 400},
        {ThumbnailPath("examples", "../workspace/fireball.txt"), 400},
        {ThumbnailPath("examples", "link.txt", "layout"), 404},
    };
    for (const std::string& device : DeviceNames(".txt")) {
        cases.push_back({ThumbnailPath("workspace", device), 400});
        cases.push_back({ThumbnailPath("examples", device), 400});
    }
    for (const Case& item : cases) {
        Answer answer = Get(item.path);
        EXPECT_EQ(answer.status, item.status) << item.path << ": " << answer.bytes;
        EXPECT_FALSE(answer.Error().empty()) << item.path;
    }
    // Bodies for the copy route: no name, a name that is no string, a file that is missing, a path
    // leading out of the examples, and a name without its extension.
    std::vector<json> copies = {json::object(),
                                {{"name", 3}},
                                {{"name", "missing.txt"}},
                                {{"name", "../workspace/fireball.txt"}},
                                {{"name", "fireball"}}};
    for (const std::string& device : DeviceNames(".txt")) {
        copies.push_back({{"name", device}});
    }
    for (const json& body : copies) {
        Answer answer = Post("/api/presets/copy", body);
        // The reasons differ, so only the class is fixed: a success or a 5xx fails the test.
        EXPECT_GE(answer.status, 400) << body.dump();
        EXPECT_LT(answer.status, 500) << body.dump();
        EXPECT_FALSE(answer.Error().empty()) << body.dump();
    }
    EXPECT_EQ(ReadFile(Outside() / "secret.txt"), "size=1\n");
}

TEST_F(StudioPresetsTest, AnExampleIsCopiedUnderAFreeName) {
    StartServer(Examples());
    const std::string example = ReadFile(Examples() / "smoke.txt");
    // Frees the plain name; with the file still there, the first copy would already have to be
    // smoke-2.txt.
    std::filesystem::remove(Workspace() / "smoke.txt");
    // The same request three times. A taken name gets a number before its extension, counting from
    // 2, and no earlier copy is overwritten.
    for (const char* expected : {"smoke.txt", "smoke-2.txt", "smoke-3.txt"}) {
        Answer copied = Post("/api/presets/copy", {{"name", "smoke.txt"}});
        ASSERT_EQ(copied.status, 201) << copied.bytes;
        EXPECT_EQ(copied.body["effect"], expected);
        EXPECT_EQ(ReadFile(Workspace() / expected), example);
    }
    // The copy is what a session opens and saves; the example is untouched.
    std::string id = NewSession("smoke-2.txt");
    // Changes the text through the session, so that the save without a path has something new to
    // write to smoke-2.txt.
    ASSERT_EQ(Post(SessionPath(id) + "/param", {{"name", "size"}, {"value", "3"}}).status, 200);
    ASSERT_EQ(Post(SessionPath(id) + "/save").status, 200);
    EXPECT_NE(ReadFile(Workspace() / "smoke-2.txt"), example);
    EXPECT_EQ(ReadFile(Examples() / "smoke.txt"), example);
}

// An examples folder that does not exist is no error at the start: the list still answers 200 with
// no examples, and asking for one of them by name gives 404.
TEST_F(StudioPresetsTest, AServerWithoutExamplesOffersNone) {
    StartServer(Workspace().parent_path() / "nowhere");
    Answer list = Get("/api/presets");
    ASSERT_EQ(list.status, 200);
    EXPECT_TRUE(list.body["examples"].empty());
    EXPECT_EQ(Get(ThumbnailPath("examples", "fireball.txt")).status, 404);
    EXPECT_EQ(Post("/api/presets/copy", {{"name", "fireball.txt"}}).status, 404);
}

}  // namespace
}  // namespace test
