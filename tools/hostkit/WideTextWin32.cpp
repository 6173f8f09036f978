/*
 * Converts text in two system calls, the first measuring the result and the second filling a
 * string of exactly that length, and quotes single command-line arguments. Lengths are passed
 * explicitly, so no terminator is counted or written.
 */
#include "tools/hostkit/WideText.h"

#include <windows.h>

namespace hostkit {

std::wstring Widen(const std::string& text) {
    // The system call treats a zero length as an error, so empty text is answered here.
    if (text.empty()) {
        return std::wstring();
    }
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring wide((size_t)length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], length);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr,
                                     nullptr);
    std::string narrow((size_t)length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &narrow[0], length, nullptr,
                        nullptr);
    return narrow;
}

std::wstring QuotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character tells their meaning. Before a quote,
        // one becomes 2 * 1 + 1 = 3, the last escaping the quote; before anything else the count
        // stays.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

}  // namespace hostkit
