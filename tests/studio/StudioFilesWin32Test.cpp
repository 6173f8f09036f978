// The workspace's file layer by Windows' rules: names that the system's
// paths would take as a device, a drive, a share or a stream, or would
// change (a trailing dot or space, a backslash), are refused by every call
// and by the workspace's own check before a path reaches the system; a
// read-only file is not replaced and a replacement keeps the attributes;
// the open workspace is not renamed away; links and junctions are refused
// where the system makes them.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <errno.h>

#include <set>

#include "tests/studio/StudioFilesFixture.h"
#include "tools/explode-studio/Workspace.h"
#include "tools/hostkit/WideText.h"

namespace test {
namespace {

using studio::FileStatus;

// The names in a folder, to show that a refusal made none.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().u8string());
    }
    return names;
}

DWORD AttributesOf(const fs::path& path) {
    return GetFileAttributesW(path.wstring().c_str());
}

bool IsReparsePoint(const fs::path& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

class StudioFilesWin32Test : public StudioFilesTest {
protected:
    // `name` neither read, looked at nor written.
    void ExpectRefused(const std::string& name) {
        std::string bytes;
        EXPECT_EQ(studio::ReadBeneath(Root(), name, CAP, &bytes, nullptr), FileStatus::OUTSIDE)
            << name;
        EXPECT_EQ(studio::StatusBeneath(Root(), name), FileStatus::OUTSIDE) << name;
        EXPECT_EQ(studio::ReplaceBeneath(Root(), name, "written\n"), FileStatus::OUTSIDE) << name;
    }
};

TEST_F(StudioFilesWin32Test, NamesWindowsReadOtherwiseAreRefused) {
    const std::vector<std::string> refused = {
        "CON",
        "con.txt",
        "NUL",
        "nul.obj",
        "Aux.png",
        "PRN.txt",
        "conin$",
        "COM1",
        "com9.txt",
        "LPT1.obj",
        "lpt0.txt",
        "COM\xC2\xB9.txt",
        "nul .txt",
        "nul.tar.gz",
        "sub/CON",
        "sub/con.txt",
        "plain.txt:stream",
        "plain.txt::$DATA",
        "C:plain.txt",
        "C:/Windows/win.ini",
        "c:",
        "sub\\inner.txt",
        "..\\outside\\secret.txt",
        "\\\\host\\share\\x.txt",
        "\\\\?\\C:\\x.txt",
        "//host/share/x.txt",
        "plain.txt.",
        "plain.txt ",
        "sub./inner.txt",
        "sub /inner.txt",
        "a*.txt",
        "a?.txt",
        "a<b.txt",
        "a>b.txt",
        "a|b.txt",
        "a\"b.txt",
        "tab\there.txt",
    };
    const std::set<std::string> before = Names(Workspace());
    studio::Workspace workspace(Workspace().string());
    for (const std::string& name : refused) {
        ExpectRefused(name);
        const studio::WorkspacePath resolved = workspace.Resolve(name);
        EXPECT_EQ(resolved.status, 400) << name << ": " << resolved.error;
    }
    EXPECT_EQ(Names(Workspace()), before);
    EXPECT_EQ(Read(Workspace() / "plain.txt"), "plain\n");
    EXPECT_EQ(Read(Outside() / "secret.txt"), "secret\n");
}

// Names close to those that are plain files.
TEST_F(StudioFilesWin32Test, NamesLikeDevicesThatAreNoneAreFiles) {
    for (const std::string name : {"console.txt", "nullable.obj", "com10.txt", "lpt.txt",
                                   "aux-notes.txt", "a.b.c.txt", "sub/con-trail.txt"}) {
        EXPECT_EQ(studio::ReplaceBeneath(Root(), name, name), FileStatus::OK) << name;
        std::string bytes;
        EXPECT_EQ(studio::ReadBeneath(Root(), name, CAP, &bytes, nullptr), FileStatus::OK) << name;
        EXPECT_EQ(bytes, name);
    }
}

// Read-only is kept as POSIX systems keep permission bits, by not writing
// the file; other attributes go to the replacement.
TEST_F(StudioFilesWin32Test, AReadOnlyFileIsNotReplacedAndAttributesAreKept) {
    const fs::path plain = Workspace() / "plain.txt";
    ASSERT_TRUE(SetFileAttributesW(plain.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    const std::set<std::string> before = Names(Workspace());
    EXPECT_EQ(studio::ReplaceBeneath(Root(), "plain.txt", "written\n"), FileStatus::FAILED);
    EXPECT_EQ(errno, EACCES);
    EXPECT_NE(studio::FileStatusText(FileStatus::FAILED, "plain.txt").find("Permission denied"),
              std::string::npos);
    EXPECT_EQ(Read(plain), "plain\n");
    EXPECT_EQ(Names(Workspace()), before);

    ASSERT_TRUE(SetFileAttributesW(plain.wstring().c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_NE(AttributesOf(plain) & FILE_ATTRIBUTE_HIDDEN, 0u) << "the system keeps none";
    EXPECT_EQ(studio::ReplaceBeneath(Root(), "plain.txt", "written\n"), FileStatus::OK);
    EXPECT_EQ(Read(plain), "written\n");
    EXPECT_NE(AttributesOf(plain) & FILE_ATTRIBUTE_HIDDEN, 0u);
    SetFileAttributesW(plain.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The worker is started in the folder by its path: while the studio holds
// it, the path keeps naming it.
TEST_F(StudioFilesWin32Test, TheOpenFolderIsNotRenamedAway) {
    const fs::path moved = Workspace().string() + "-moved";
    EXPECT_FALSE(MoveFileExW(Workspace().wstring().c_str(), moved.wstring().c_str(), 0));
    EXPECT_TRUE(fs::exists(Workspace() / "plain.txt"));
    EXPECT_FALSE(fs::exists(moved));
    // Its files are renamed and removed as ever.
    EXPECT_TRUE(MoveFileExW((Workspace() / "plain.txt").wstring().c_str(),
                            (Workspace() / "renamed.txt").wstring().c_str(), 0));
    EXPECT_TRUE(DeleteFileW((Workspace() / "renamed.txt").wstring().c_str()));
}

// Makes `path` a junction to the folder `target`; false where the system
// makes none.
bool MakeJunction(const fs::path& path, const fs::path& target) {
    fs::create_directory(path);
    HANDLE folder = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A mount point's reparse data: the substitute name (\??\ and the full
    // path), then an empty print name.
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const size_t nameBytes = (substitute.size() + 1 + 1) * sizeof(wchar_t);
    std::vector<char> data(8 + 8 + nameBytes, 0);
    auto word = [&data](size_t at, uint32_t value, size_t size) {
        memcpy(&data[at], &value, size);
    };
    word(0, IO_REPARSE_TAG_MOUNT_POINT, 4);
    word(4, (uint32_t)(8 + nameBytes), 2);
    word(8, 0, 2);                                                       // substitute offset
    word(10, (uint32_t)(substitute.size() * sizeof(wchar_t)), 2);        // substitute length
    word(12, (uint32_t)((substitute.size() + 1) * sizeof(wchar_t)), 2);  // print offset
    word(14, 0, 2);                                                      // print length
    memcpy(&data[16], substitute.data(), substitute.size() * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                                      (DWORD)data.size(), nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    return made && IsReparsePoint(path) && fs::exists(path / "secret.txt");
}

// A junction or a symbolic link on the way or at the end leads nowhere,
// and nothing outside is read or written through it.
TEST_F(StudioFilesWin32Test, JunctionsAndSymbolicLinksAreRefused) {
    std::vector<std::string> through;
    if (MakeJunction(Workspace() / "junction", Outside())) {
        through.push_back("junction/secret.txt");
        through.push_back("junction/new.txt");
    }
    // Some systems (wine among them) report a link made and make none.
    const fs::path fileLink = Workspace() / "link.txt";
    const fs::path folderLink = Workspace() / "linked";
    if (CreateSymbolicLinkW(fileLink.wstring().c_str(),
                            (Outside() / "secret.txt").wstring().c_str(), 0) &&
        IsReparsePoint(fileLink)) {
        through.push_back("link.txt");
    }
    if (CreateSymbolicLinkW(folderLink.wstring().c_str(), Outside().wstring().c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY) &&
        IsReparsePoint(folderLink)) {
        through.push_back("linked/secret.txt");
        through.push_back("linked/new.txt");
    }
    if (through.empty()) {
        GTEST_SKIP() << "this system makes neither junctions nor symbolic links (wine reports "
                        "both made and makes none)";
    }
    for (const std::string& name : through) {
        ExpectRefused(name);
    }
    EXPECT_EQ(Read(Outside() / "secret.txt"), "secret\n");
    EXPECT_EQ(Names(Outside()), (std::set<std::string>{"secret.txt"}));
}

}  // namespace
}  // namespace test
