// Escaping and cutting echoed input, one UTF-8 sequence at a time so that
// a cut never splits a character or an escape.
#include "tools/hostkit/ShownText.h"

#include <stdint.h>
#include <stdio.h>

namespace hostkit {

namespace {

// Length of the well-formed UTF-8 sequence at `at`, and its code point; 0
// when the bytes there are not one.
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t* point) {
    const unsigned char lead = (unsigned char)text[at];
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xF0 && lead < 0xF5 ? 4
                                                  : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = (unsigned char)text[at + i];
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) {
        return 0;
    }
    *point = value;
    return length;
}

// Characters a terminal acts on or shows as nothing: C1 controls, and the
// zero-width, direction and byte-order marks that hide or reorder text.
bool Invisible(uint32_t point) {
    return (point >= 0x80 && point < 0xA0) || point == 0xAD ||
           (point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
           (point >= 0x2060 && point <= 0x206F) || point == 0xFEFF;
}

std::string Escape(const char* format, unsigned value) {
    char text[16];
    snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string ShownText(const std::string& text, size_t limit) {
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        uint32_t point = 0;
        const size_t length = DecodeUtf8(text, at, &point);
        std::string piece;
        if (length == 0) {
            piece = Escape("\\x%02X", (unsigned char)text[at]);
        } else if (point == '\t' || point == '\n' || point == '\r') {
            piece = point == '\t' ? "\\t" : point == '\n' ? "\\n" : "\\r";
        } else if (point < 0x20 || point == 0x7F) {
            piece = Escape("\\x%02X", point);
        } else if (Invisible(point)) {
            piece = Escape("\\u%04X", point);
        } else {
            piece = text.substr(at, length);
        }
        if (shown.size() + piece.size() > limit) {
            return shown + "...";
        }
        shown += piece;
        at += length == 0 ? 1 : length;
    }
    return shown;
}

}  // namespace hostkit
