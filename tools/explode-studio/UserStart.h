// How explode-studio meets the person who started it. From a console it
// serves the workspace it is given, the current folder by default. Started
// alone, as a double click on Windows starts it, it serves a folder of the
// user's documents, seeded with the examples when new, and opens its page
// in the default browser. The system's facts come from one source file per
// system (UserStartPosix.cpp, UserStartWin32.cpp); the choice made from
// them, the seeding and the words to the user are UserStart.cpp's.
#ifndef STUDIO_USER_START_H
#define STUDIO_USER_START_H

#include <string>

namespace studio {

// The folder of the user's documents the workspace of a start alone is.
const char* const USER_WORKSPACE_NAME = "cusExplode Studio";

struct StartFacts {
    bool alone = false;     // no console of a parent's: nobody typed the command
    std::string documents;  // the user's documents folder, UTF-8; empty: unknown
};

// What the system says of this start. On POSIX systems a program is never
// taken to be alone: it behaves as it always did.
StartFacts SystemStartFacts();
// Opens `url` in the user's default browser; false when the system could not.
bool OpenInBrowser(const std::string& url);

struct UserStart {
    bool alone = false;     // the browser is opened and the window held on an error
    std::string workspace;  // the folder to serve, UTF-8
    std::string error;      // why it could not be made ready; empty: it is
};

// The start for `facts`: `workspace` as given (or by its default) unless
// started alone with none given (a shortcut may give one); then the user's
// workspace, created and, when new, seeded with the regular files of
// `examples` (a missing folder seeds none; a copy that fails is a warning
// on standard error). Never the program's own folder, where a double click
// starts it and which the user may not be able to write.
UserStart PrepareUserStart(const StartFacts& facts, const std::string& workspace,
                           bool workspaceGiven, const std::string& examples);

// Copies each regular file of `examples` into `workspace` that has no file
// of its name there: what is in the workspace is never replaced. False with
// the reason in `error` when a copy fails; the others are made still.
bool SeedWorkspace(const std::string& workspace, const std::string& examples, std::string* error);

// Once the server listens at `url`: for a start alone, tells how to stop it
// and opens the page in the browser.
void AnnounceUserStart(const UserStart& start, const std::string& url);

// `status`, for main to return; a start alone waits for Enter first, so
// that the window does not close over the error it shows.
int EndUserStart(const UserStart& start, int status);

}  // namespace studio

#endif
