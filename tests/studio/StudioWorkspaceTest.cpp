// The workspace held where files are opened: links that appear after the
// server's checks, swapped in and out while requests run, model names
// leading out, FIFOs and files over the cap. Nothing outside is read or
// changed, and no answer tells what lies outside.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "tests/studio/StudioFixture.h"
#include "tests/studio/StudioTestFiles.h"
#include "tools/explode-studio/WorkerFiles.h"
#include "tools/preview/formats/PngFile.h"

namespace test {
namespace {

namespace fs = std::filesystem;

const char* const VICTIM_LINE = "second line of the outside file";
const uint32_t VICTIM_COLOUR = 0xFFFF0000u;  // opaque red: no frame here has it

std::string Png(uint32_t colour) {
    std::string error;
    const std::vector<uint8_t> bytes = preview::EncodePng(preview::Image(8, 8, colour), &error);
    return std::string(bytes.begin(), bytes.end());
}

bool HasVictimPixel(const std::string& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if ((uint8_t)rgba[i] == 255 && rgba[i + 1] == 0 && rgba[i + 2] == 0 &&
            (uint8_t)rgba[i + 3] == 255) {
            return true;
        }
    }
    return false;
}

// Puts a link to `target` at `path`, or the regular file `bytes`, by a
// rename over it, so that the name is never missing.
void PutLink(const fs::path& path, const fs::path& target) {
    const fs::path staged = path.string() + ".staged-link";
    std::error_code ignored;
    fs::remove(staged, ignored);
    MakeLink(target, staged);
    fs::rename(staged, path);
}
void PutFile(const fs::path& path, const std::string& bytes) {
    const fs::path staged = path.string() + ".staged-file";
    test::WriteFileBytes(staged.string(), bytes);
    fs::rename(staged, path);
}

// Exchanges `path` and `other` (a file or folder and a link to the
// outside) again and again until stopped, each swap atomic.
class Swapper {
public:
    Swapper(const fs::path& path, const fs::path& other)
        : thread_([this, path, other] {
              for (int i = 0; !stop_; ++i) {
                  ExchangeNames(path, other);
                  // Often enough to land inside a request, without taking a core;
                  // now and then the workspace's own name is held for a while, so
                  // that a slow build's saves, which look at the path several
                  // times, can also land and show that the race was run.
                  const bool hold = i % 16 == 0 && !fs::is_symlink(path);
                  std::this_thread::sleep_for(hold ? std::chrono::microseconds(20000)
                                                   : std::chrono::microseconds(50));
              }
          }),
          path_(path),
          other_(other) {}
    ~Swapper() {
        stop_ = true;
        thread_.join();
        // Back as it was: the link aside.
        if (fs::is_symlink(path_)) {
            ExchangeNames(path_, other_);
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
    fs::path path_, other_;
};

class StudioWorkspaceTest : public StudioTest {
protected:
    void SetUp() override {
        StudioTest::SetUp();
        WriteFile(Outside() / "victim.txt", std::string("duration = 5\n") + VICTIM_LINE + "\n");
        WriteFile(Outside() / "victim.png", Png(VICTIM_COLOUR));
        WriteFile(Outside() / "victim.obj", Tetrahedron(30));
        WriteFile(Workspace() / "sky.png", Png(0xFF0000FFu));
        WriteFile(Workspace() / "rock.obj", Tetrahedron(1));
        std::string effect = ReadFile(Workspace() / "shockwave.txt");
        effect.replace(effect.find("model = shockwave"), 17, "model = rock.obj");
        WriteFile(Workspace() / "rock.txt", effect);
    }

    // Whether the system makes symbolic links here.
    bool LinksHere() {
        const fs::path probe = Workspace() / "probe-link";
        const bool made = MakeLink(Outside() / "victim.txt", probe);
        std::error_code ignored;
        fs::remove(probe, ignored);
        return made;
    }

    static std::string Tetrahedron(int size) {
        const std::string s = std::to_string(size);
        return "v 0 " + s + " 0\nv -" + s + " -" + s + " -" + s + "\nv " + s + " -" + s + " -" + s +
               "\nv 0 -" + s + " " + s + "\nf 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n";
    }

    // Every file outside as it was written.
    void ExpectOutsideUnchanged() {
        EXPECT_EQ(ReadFile(Outside() / "victim.txt"),
                  std::string("duration = 5\n") + VICTIM_LINE + "\n");
        EXPECT_EQ(ReadFile(Outside() / "victim.png"), Png(VICTIM_COLOUR));
        EXPECT_EQ(ReadFile(Outside() / "victim.obj"), Tetrahedron(30));
        size_t count = 0;
        for (auto it = fs::directory_iterator(Outside()); it != fs::directory_iterator(); ++it) {
            ++count;
        }
        EXPECT_EQ(count, 3u);
    }
};

// Each file a session reads again, turned into a link to an outside file
// after the server checked it, then each request that reads it again.
TEST_F(StudioWorkspaceTest, LinksAppearingAfterTheCheckAreRefused) {
    if (!LinksHere()) {
        GTEST_SKIP()
            << "this system makes no symbolic links (wine reports one made and makes none)";
    }
    StartServer();
    struct File {
        const char* what;
        const char* name;
        const char* victim;
    };
    const std::vector<File> files = {{"effect file", "rock.txt", "victim.txt"},
                                     {"background image", "sky.png", "victim.png"},
                                     {"model file", "rock.obj", "victim.obj"}};
    struct Reread {
        const char* what;
        const char* method;
        const char* path;
        json body;
    };
    const std::vector<Reread> rereads = {
        {"restart", "POST", "/restart", json::object()},
        {"open", "POST", "/open", {{"path", "rock.txt"}}},
        {"pin", "POST", "/pin", json::object()},
        {"reload", "POST", "/reload", {{"take", "mine"}}},
        {"export", "GET", "/export/sheet", nullptr},
        {"frame", "GET", "/frame?age=300", nullptr},
    };
    for (const File& file : files) {
        for (const Reread& reread : rereads) {
            const std::string original = ReadFile(Workspace() / file.name);
            const std::string id = NewSession("rock.txt");
            ASSERT_EQ(Put(SessionPath(id) + "/view", {{"backgroundImage", "sky.png"}}).status, 200);
            PutLink(Workspace() / file.name, Outside() / file.victim);
            const Answer answer = Request(reread.method, SessionPath(id) + reread.path,
                                          reread.body.is_null() ? "" : reread.body.dump());
            const Answer state = Get(SessionPath(id));
            const Answer frame = Get(SessionPath(id) + "/frame?age=300");
            for (const Answer* seen : {&answer, &state, &frame}) {
                EXPECT_EQ(seen->bytes.find(VICTIM_LINE), std::string::npos)
                    << file.what << ", " << reread.what << ": " << seen->bytes.substr(0, 300);
                EXPECT_FALSE(HasVictimPixel(seen->bytes)) << file.what << ", " << reread.what;
            }
            // Where side B reads the model again, its warnings say it was refused.
            const std::string what = reread.what;
            if (std::string(file.name) == "rock.obj" &&
                (what == "restart" || what == "open" || what == "reload")) {
                EXPECT_NE(state.bytes.find("not in the workspace"), std::string::npos)
                    << reread.what << ": " << state.bytes.substr(0, 600);
            }
            PutFile(Workspace() / file.name, original);
            Request("DELETE", SessionPath(id));
        }
    }
    ExpectOutsideUnchanged();
}

// Saves while the target, or the folder it is in, is swapped for a link to
// the outside again and again: none lands outside.
TEST_F(StudioWorkspaceTest, SavesRacingALinkSwapNeverWriteOutside) {
    if (!LinksHere()) {
        GTEST_SKIP()
            << "this system makes no symbolic links (wine reports one made and makes none)";
    }
    StartServer();
    const std::string id = NewSession("rock.txt");
    ASSERT_EQ(Post(SessionPath(id) + "/param", {{"name", "size"}, {"value", "2.5"}}).status, 200);
    fs::create_directories(Workspace() / "sub");
    struct Race {
        const char* what;
        fs::path swapped;
        fs::path target;
        const char* saveAs;
    };
    const std::vector<Race> races = {
        {"the target", Workspace() / "race.txt", Outside() / "victim.txt", "race.txt"},
        {"its folder", Workspace() / "sub", Outside(), "sub/victim.txt"},
    };
    for (const Race& race : races) {
        if (!fs::exists(race.swapped)) {
            WriteFile(race.swapped, "size = 1\n");
        }
        const fs::path aside = race.swapped.string() + "-aside";
        MakeLink(race.target, aside);
        int saved = 0;
        {
            Swapper swapper(race.swapped, aside);
            // 40 saves at least, and on until one lands, as a loaded machine
            // may let none of the first land.
            for (int i = 0; i < 400 && (i < 40 || saved == 0); ++i) {
                saved += Post(SessionPath(id) + "/save", {{"path", race.saveAs}, {"replace", true}})
                             .status == 200;
            }
        }
        // Some landed while the name was the workspace's own: the race was run.
        EXPECT_GT(saved, 0) << race.what;
        EXPECT_FALSE(fs::is_symlink(race.swapped)) << race.what;
        ExpectOutsideUnchanged();
    }
    // And the effect file swapped while it is read again.
    MakeLink(Outside() / "victim.txt", Workspace() / "rock-aside");
    Swapper swapper(Workspace() / "rock.txt", Workspace() / "rock-aside");
    for (int i = 0; i < 20; ++i) {
        for (const char* reread : {"/restart", "/pin"}) {
            Answer answer = Post(SessionPath(id) + reread);
            EXPECT_EQ(answer.bytes.find(VICTIM_LINE), std::string::npos) << answer.bytes;
        }
    }
}

// A target with a second name elsewhere is refused: writing it would
// change the other; a failed save says why.
TEST_F(StudioWorkspaceTest, ASaveOverAHardLinkIsRefusedAndSaysWhy) {
    StartServer();
    const std::string id = NewSession("rock.txt");
    fs::create_hard_link(Outside() / "victim.txt", Workspace() / "linked.txt");
    Answer linked = Post(SessionPath(id) + "/save", {{"path", "linked.txt"}, {"replace", true}});
    EXPECT_EQ(linked.status, 409) << linked.bytes;
    EXPECT_NE(linked.Error().find("hard links"), std::string::npos) << linked.bytes;
    const std::string unwritable = MakeUnwritable(Workspace());
    if (!unwritable.empty()) {
        Answer locked = Post(SessionPath(id) + "/save", {{"path", unwritable}, {"replace", true}});
        EXPECT_EQ(locked.status, 500) << locked.bytes;
        EXPECT_NE(locked.Error().find("Permission denied"), std::string::npos) << locked.bytes;
    }
    RemoveUnwritable(Workspace());
    ExpectOutsideUnchanged();
}

// Model names as an effect file or a request gives them.
TEST_F(StudioWorkspaceTest, ModelNamesStayInTheWorkspace) {
    const bool links = MakeLink(Outside() / "victim.obj", Workspace() / "link.obj") &&
                       MakeLink(Outside(), Workspace() / "out");
    const bool fifo = MakeWaitingFile(Workspace() / "fifo.obj");
    {
        // Sparse: larger than the cap, without the disk space.
        std::ofstream huge(Workspace() / "huge.obj");
    }
    fs::resize_file(Workspace() / "huge.obj", studio::MAX_MODEL_BYTES + 1);
    StartServer();
    const std::string id = NewSession("rock.txt");
    struct Name {
        std::string model;
        const char* warning;
    };
    std::vector<Name> names = {
        {(Outside() / "victim.obj").string(), "is not in the workspace"},
        {(Outside() / "missing.obj").string(), "is not in the workspace"},
        {"../outside/victim.obj", "is not in the workspace"},
        {"huge.obj", "cannot be loaded"},
    };
    if (links) {
        names.push_back({"link.obj", "is not in the workspace"});
        names.push_back({"out/victim.obj", "is not in the workspace"});
        names.push_back({"out/missing.obj", "is not in the workspace"});
    }
    if (fifo) {
        names.push_back({"fifo.obj", "cannot be loaded"});
    }
    for (const std::string& device : DeviceNames(".obj")) {
        names.push_back({device, "is not in the workspace"});
    }
    for (const Name& name : names) {
        Answer set = Post(SessionPath(id) + "/param", {{"name", "model"}, {"value", name.model}});
        EXPECT_EQ(set.status, 200) << name.model << ": " << set.bytes;
        std::string said;
        for (const json& warning : set.body.value("warnings", json::array())) {
            said += warning.get<std::string>() + "\n";
        }
        EXPECT_NE(said.find(name.warning), std::string::npos) << name.model << ": " << said;
        EXPECT_EQ(said.find("folder"), std::string::npos) << name.model << ": " << said;
        // An outside path that exists and one that does not read alike.
        if (name.model.find("missing") != std::string::npos) {
            std::string other = said;
            other.replace(other.find("missing"), 7, "victim");
            EXPECT_EQ(other, "model '" + name.model.substr(0, name.model.find("missing")) +
                                 "victim.obj' is not in the workspace: the explosions are drawn "
                                 "as sprites\n");
        }
        Answer frame = Get(SessionPath(id) + "/frame?age=300");
        EXPECT_EQ(frame.status, 200) << name.model;
    }
    ExpectOutsideUnchanged();
}

// Names of any script, in folders too: opened, edited, saved, saved as,
// listed and drawn over a picture of such a name.
TEST_F(StudioWorkspaceTest, NamesOfAnyScriptWork) {
    const std::string folder = "m\xC3\xA4ppchen";
    const std::string effect = folder +
                               "/\xC3\xBC"
                               "ber-\xCE\xB4\xCE\xAD\xCE\xBB\xCF\x84\xCE\xB1.txt";
    const std::string copy = folder + "/\xE7\x81\xAB-copy.txt";
    const std::string image = "himmel-\xC3\x9F.png";
    fs::create_directories(Workspace() / fs::u8path(folder));
    WriteFile(Workspace() / fs::u8path(effect), ReadFile(Workspace() / "smoke.txt"));
    WriteFile(Workspace() / fs::u8path(image), Png(0xFF0000FFu));
    StartServer();
    const std::string id = NewSession(effect);
    ASSERT_EQ(Post(SessionPath(id) + "/param", {{"name", "size"}, {"value", "2.5"}}).status, 200);
    Answer saved = Post(SessionPath(id) + "/save");
    EXPECT_EQ(saved.status, 200) << saved.bytes;
    EXPECT_NE(ReadFile(Workspace() / fs::u8path(effect)).find("2.5"), std::string::npos);
    Answer savedAs = Post(SessionPath(id) + "/save", {{"path", copy}});
    EXPECT_EQ(savedAs.status, 200) << savedAs.bytes;
    EXPECT_EQ(ReadFile(Workspace() / fs::u8path(copy)), ReadFile(Workspace() / fs::u8path(effect)));
    const json listed = Get("/api/presets").body.value("workspace", json::array());
    EXPECT_NE(std::find(listed.begin(), listed.end(), effect), listed.end()) << listed.dump();
    EXPECT_NE(std::find(listed.begin(), listed.end(), copy), listed.end()) << listed.dump();
    Answer view = Put(SessionPath(id) + "/view", {{"backgroundImage", image}});
    EXPECT_EQ(view.status, 200) << view.bytes;
    EXPECT_EQ(Get(SessionPath(id) + "/frame?age=300").status, 200);
    ExpectOutsideUnchanged();
}

}  // namespace
}  // namespace test
