// The choice of workspace, its seeding and the words to a user who started
// the studio alone; the system's facts are UserStartPosix.cpp's and
// UserStartWin32.cpp's.
#include "tools/explode-studio/UserStart.h"

#include <stdio.h>

#include <filesystem>
#include <system_error>

namespace studio {

namespace fs = std::filesystem;

namespace {

const char* const PROGRAM = "explode-studio";

// Paths are UTF-8 inside the tools: u8path keeps them so on every system.
fs::path PathOf(const std::string& utf8) {
    return fs::u8path(utf8);
}

}  // namespace

UserStart PrepareUserStart(const StartFacts& facts, const std::string& workspace,
                           bool workspaceGiven, const std::string& examples) {
    UserStart start;
    start.alone = facts.alone;
    start.workspace = workspace;
    if (!facts.alone || workspaceGiven) {
        return start;
    }
    if (facts.documents.empty()) {
        start.error = "the system does not say where the Documents folder is: start " +
                      std::string(PROGRAM) + " from a console with --workspace DIR";
        return start;
    }
    const fs::path folder = PathOf(facts.documents) / PathOf(USER_WORKSPACE_NAME);
    start.workspace = folder.u8string();
    std::error_code code;
    const bool made = fs::create_directory(folder, code);
    if (code) {
        start.error = "cannot make the workspace " + start.workspace + ": " + code.message();
        return start;
    }
    if (!made && !fs::is_directory(folder, code)) {
        start.error = start.workspace + " is there but is not a folder";
        return start;
    }
    std::string error;
    if (made && !SeedWorkspace(start.workspace, examples, &error)) {
        // Not every example is there, but the workspace works.
        fprintf(stderr, "%s: warning: %s\n", PROGRAM, error.c_str());
    }
    return start;
}

bool SeedWorkspace(const std::string& workspace, const std::string& examples, std::string* error) {
    std::error_code code;
    const fs::path from = PathOf(examples);
    if (examples.empty() || !fs::is_directory(from, code)) {
        return true;
    }
    const fs::path to = PathOf(workspace);
    bool copied = true;
    fs::directory_iterator entry(from, code);
    for (; !code && entry != fs::directory_iterator(); entry.increment(code)) {
        std::error_code ignored;
        if (!entry->is_regular_file(ignored)) {
            continue;
        }
        const fs::path target = to / entry->path().filename();
        // Anything of that name stays, a link too. Not left to skip_existing:
        // on Windows the library takes any two files for one (it compares
        // inode numbers, which the system lacks) and fails instead.
        if (fs::exists(fs::symlink_status(target, ignored))) {
            continue;
        }
        std::error_code copyCode;
        // Without options it fails on a file made there meanwhile.
        fs::copy_file(entry->path(), target, copyCode);
        if (copyCode && copied) {
            *error = "cannot copy the example " + entry->path().filename().u8string() + " into " +
                     workspace + ": " + copyCode.message();
            copied = false;
        }
    }
    if (code && copied) {
        *error = "cannot read the examples in " + examples + ": " + code.message();
        copied = false;
    }
    return copied;
}

void AnnounceUserStart(const UserStart& start, const std::string& url) {
    if (!start.alone) {
        return;
    }
    printf("%s: the workspace is %s\n", PROGRAM, start.workspace.c_str());
    if (!OpenInBrowser(url)) {
        printf("%s: open %s in a browser\n", PROGRAM, url.c_str());
    }
    printf("%s: close this window to stop the server\n", PROGRAM);
    fflush(stdout);
}

int EndUserStart(const UserStart& start, int status) {
    if (start.alone) {
        printf("Press Enter to close this window.\n");
        fflush(stdout);
        getchar();
    }
    return status;
}

}  // namespace studio
