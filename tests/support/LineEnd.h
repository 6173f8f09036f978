// The line end of text files on this system, for tests that read back what
// the library wrote in text mode: the C library turns "\n" into carriage
// return and line feed on Windows.
#ifndef TEST_LINE_END_H
#define TEST_LINE_END_H

#include <string>

namespace test {

inline const char* LineEnd() {
#if defined(_WIN32)
    return "\r\n";
#else
    return "\n";
#endif
}

// `text` as a text-mode file holds it: every "\n" as LineEnd().
inline std::string TextLines(const std::string& text) {
    std::string lines;
    for (char c : text) {
        if (c == '\n') {
            lines += LineEnd();
        } else {
            lines += c;
        }
    }
    return lines;
}

}  // namespace test

#endif
