// On Windows a double click on explode-studio.exe starts it with a console
// of its own, which no other process shares; from cmd.exe or PowerShell it
// shares theirs. Alone, it takes its workspace from the user's Documents
// folder and opens the page with the browser the user chose.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "tools/explode-studio/UserStart.h"
#include "tools/hostkit/WideText.h"

namespace studio {

StartFacts SystemStartFacts() {
    StartFacts facts;
    DWORD processes[2];
    facts.alone = GetConsoleProcessList(processes, 2) == 1;
    if (facts.alone) {
        wchar_t* folder = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &folder))) {
            facts.documents = hostkit::Narrow(folder);
        }
        CoTaskMemFree(folder);
    }
    return facts;
}

bool OpenInBrowser(const std::string& url) {
    const std::wstring wide = hostkit::Widen(url);
    HINSTANCE opened =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Above 32 is success; the values up to 32 are the reasons it failed.
    return (INT_PTR)opened > 32;
}

}  // namespace studio
