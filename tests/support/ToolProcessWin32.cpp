/*
 * Starts tools directly with CreateProcessW, so what a shell would do is done here: the argument
 * text is parted into words, each is quoted again for the command line, and the output files are
 * opened as handles the child inherits as its standard streams. The parent waits, ends a run that
 * takes too long and then closes its own handles.
 */
#include <windows.h>

#include <filesystem>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/ToolProcess.h"
#include "tools/hostkit/DynamicLibrary.h"
#include "tools/hostkit/WideText.h"

namespace test {

namespace {

// The shell words of `text`, as sh would part them (quotes only; no
// variables, globs or escapes).
std::vector<std::string> ShellWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty word from none: a quote opens a word even with nothing inside, so 'a b'c ''
    // gives "a bc" and an empty word.
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it; an unclosed quote also ends here, holding the rest of
    // the text.
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// Opens a file for writing, emptied first; the caller closes the handle. Writing is not shared, so
// opening the same path again meanwhile fails.
HANDLE Inheritable(const std::string& path) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return CreateFileW(hostkit::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunToolProcess(const std::string& program, const std::string& arguments,
                   const std::string& folder, const std::string& outPath,
                   const std::string& errPath, int seconds, long) {
    // A bare name is the program beside the tests'.
    std::wstring commandLine =
        hostkit::QuotedArgument(hostkit::Widen(hostkit::ModuleBesideProgram(program)));
    for (const std::string& word : ShellWords(arguments)) {
        commandLine += L" " + hostkit::QuotedArgument(hostkit::Widen(word));
    }
    HANDLE out = Inheritable(outPath);
    HANDLE err = Inheritable(errPath);
    int status = -1;
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process = {};
        // CreateProcessW may write into the command line, hence the mutable buffer; the TRUE lets
        // the child inherit the output handles.
        if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                           hostkit::Widen(folder).c_str(), &startup, &process)) {
            if (WaitForSingleObject(process.hProcess, (DWORD)seconds * 1000) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 124);
                // TerminateProcess returns before the process is gone; without this wait the code
                // read below could still be STILL_ACTIVE.
                WaitForSingleObject(process.hProcess, INFINITE);
            }
            DWORD code = 0;
            if (GetExitCodeProcess(process.hProcess, &code)) {
                status = (int)code;
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    for (HANDLE handle : {out, err}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    return status;
}

bool CanLimitAddressSpace() {
    return false;
}

int RunToolProcessUnprivileged(const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&) {
    return -1;
}

std::string EntryState(const std::string& path) {
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, code);
    if (code) {
        return "";
    }
    if (std::filesystem::is_regular_file(status)) {
        return "file " + ReadFileBytes(path);
    }
    // symlink_status does not follow links, so a symbolic link gives "other" even when it points
    // to a file.
    return std::filesystem::is_directory(status) ? "folder" : "other";
}

}  // namespace test
