// The workspace a start serves: from a console the one given (or its
// default), alone (as a double click starts it on Windows) a folder of the
// user's documents, made and seeded with the examples only when new; what
// the user has there already is never replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/TestFolder.h"
#include "tools/explode-studio/UserStart.h"

namespace test {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // name: bytes

const Files EXAMPLES = {{"fireball.txt", "size = 1\n"}, {"smoke.txt", "size = 2\n"}};
const Files USER_FILES = {{"fireball.txt", "size = 9 // mine\n"}, {"notes.txt", "keep\n"}};

// By path, not by its narrow string, which on Windows is in the ANSI code
// page and cannot name every folder.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& folder, const Files& files) {
    fs::create_directories(folder);
    for (const auto& file : files) {
        WriteBytes(folder / file.first, file.second);
    }
}

// The regular files of `folder` with their bytes; none for no folder.
Files FilesOf(const fs::path& folder) {
    Files files;
    std::error_code code;
    for (fs::directory_iterator entry(folder, code), end; !code && entry != end;
         entry.increment(code)) {
        if (entry->is_regular_file()) {
            files[entry->path().filename().u8string()] = ReadBytes(entry->path());
        }
    }
    return files;
}

class UserStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = TestFolder("userstart");
        fs::remove_all(root_);
        // A name outside every code page's ASCII, as many users' folders are.
        documents_ = root_ / fs::u8path("D\xc3\xb6kumente \xd0\x94\xd0\xbe\xd0\xba");
        examples_ = root_ / "examples";
        fs::create_directories(documents_);
        Write(examples_, EXAMPLES);
        // Not a regular file: not copied.
        fs::create_directories(examples_ / "models");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path UserFolder() const { return documents_ / fs::u8path(studio::USER_WORKSPACE_NAME); }

    fs::path root_, documents_, examples_;
};

enum class Before { NOTHING, EMPTY_FOLDER, USERS_FILES, A_FILE };
enum class Serves { GIVEN, USERS, NONE };

struct StartCase {
    const char* name;
    bool alone;
    bool workspaceGiven;
    bool documentsKnown;
    bool examplesThere;
    Before before;  // what the documents folder holds under the workspace's name
    Serves serves;
    Files after;  // what that name then holds
};

TEST_F(UserStartTest, WorkspaceChosenMadeAndSeeded) {
    const StartCase cases[] = {
        {"console, default", false, false, true, true, Before::NOTHING, Serves::GIVEN, {}},
        {"console, given", false, true, true, true, Before::NOTHING, Serves::GIVEN, {}},
        {"alone, given by a shortcut", true, true, true, true, Before::NOTHING, Serves::GIVEN, {}},
        {"alone, first start", true, false, true, true, Before::NOTHING, Serves::USERS, EXAMPLES},
        {"alone, no examples", true, false, true, false, Before::NOTHING, Serves::USERS, {}},
        {"alone, emptied by the user",
         true,
         false,
         true,
         true,
         Before::EMPTY_FOLDER,
         Serves::USERS,
         {}},
        {"alone, the user's files", true, false, true, true, Before::USERS_FILES, Serves::USERS,
         USER_FILES},
        {"alone, a file in the way", true, false, true, true, Before::A_FILE, Serves::NONE, {}},
        {"alone, no documents folder", true, false, false, true, Before::NOTHING, Serves::NONE, {}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(UserFolder());
        if (c.before == Before::EMPTY_FOLDER) {
            fs::create_directory(UserFolder());
        } else if (c.before == Before::USERS_FILES) {
            Write(UserFolder(), USER_FILES);
        } else if (c.before == Before::A_FILE) {
            WriteBytes(UserFolder(), "not a folder");
        }
        studio::StartFacts facts;
        facts.alone = c.alone;
        facts.documents = c.documentsKnown ? documents_.u8string() : "";
        const std::string given = (root_ / "given").u8string();
        const std::string examples = (c.examplesThere ? examples_ : root_ / "gone").u8string();

        const studio::UserStart start =
            studio::PrepareUserStart(facts, given, c.workspaceGiven, examples);

        EXPECT_EQ(start.alone, c.alone);
        EXPECT_EQ(start.error.empty(), c.serves != Serves::NONE) << start.error;
        if (c.serves == Serves::GIVEN) {
            EXPECT_EQ(start.workspace, given);
        } else if (c.serves == Serves::USERS) {
            EXPECT_EQ(start.workspace, UserFolder().u8string());
            EXPECT_TRUE(fs::is_directory(UserFolder()));
        }
        if (c.before == Before::NOTHING && c.serves != Serves::USERS) {
            EXPECT_FALSE(fs::exists(UserFolder())) << "made without being served";
        }
        EXPECT_EQ(FilesOf(UserFolder()), c.after);
        EXPECT_FALSE(fs::exists(root_ / "given")) << "the given workspace is the server's to open";
        EXPECT_EQ(FilesOf(examples_), EXAMPLES) << "the examples are only read";
    }
}

TEST_F(UserStartTest, SeedingKeepsWhatIsThere) {
    Write(UserFolder(), USER_FILES);
    std::string error;
    Files expected = USER_FILES;
    expected.insert(EXAMPLES.begin(), EXAMPLES.end());  // the user's fireball.txt stays
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first seeding" : "seeded again");
        EXPECT_TRUE(studio::SeedWorkspace(UserFolder().u8string(), examples_.u8string(), &error))
            << error;
        EXPECT_EQ(FilesOf(UserFolder()), expected);
    }
}

}  // namespace
}  // namespace test
