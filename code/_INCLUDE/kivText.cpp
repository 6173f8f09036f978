// Text helpers of the framework; locale-independent on purpose, so names
// compare the same on every machine.
#include "code/_INCLUDE/kivText.h"

void kivCopyText(char* out, size_t capacity, const char* text) {
    if (capacity == 0) {
        return;
    }
    size_t i = 0;
    if (text != nullptr) {
        // Testing i + 1 keeps one byte for the terminator: with capacity 4, "abcde" stops at i = 3
        // and becomes "abc".
        for (; i + 1 < capacity && text[i] != '\0'; ++i) {
            out[i] = text[i];
        }
    }
    out[i] = '\0';
}

int kivCopyPath(char* out, size_t capacity, const char* text) {
    if (capacity == 0) {
        return 0;
    }
    size_t length = 0;
    if (text != nullptr) {
        while (text[length] != '\0') {
            ++length;
        }
    }
    // Equality also fails because the terminator needs a byte: capacity 4 takes three characters
    // and refuses four.
    if (length >= capacity) {
        out[0] = '\0';
        return 0;
    }
    for (size_t i = 0; i < length; ++i) {
        out[i] = text[i];
    }
    out[length] = '\0';
    return 1;
}

namespace {

unsigned FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned)(c - 'A' + 'a') : (unsigned)c;
}

}  // namespace

int kivCompareNames(const char* a, const char* b) {
    const unsigned char* left = (const unsigned char*)(a != nullptr ? a : "");
    const unsigned char* right = (const unsigned char*)(b != nullptr ? b : "");
    for (;; ++left, ++right) {
        unsigned l = FoldCase(*left);
        unsigned r = FoldCase(*right);
        // Checked before the end test, so a shorter name meets its terminator here: "ab" against
        // "ABC" compares 0 with 'c' and returns -1.
        if (l != r) {
            return l < r ? -1 : 1;
        }
        // Both bytes are equal here, so one zero means both names have ended.
        if (l == 0) {
            return 0;
        }
    }
}
