// Reading and writing a run's values as text, locale-independent like the
// effect files.
#include "tools/preview/formats/OptionValues.h"

#include <math.h>
#include <stdio.h>

#include "tools/hostkit/NumberText.h"
#include "tools/hostkit/ShownText.h"
#include "tools/preview/running/PreviewSettings.h"

namespace preview {

namespace {

// Turns option text into sizes, points, time lists and colours, and writes such values back as
// text. The Read functions report a bad form by returning false; each Parse function wraps one of
// them and passes a failure to Fail, which throws InputError with the option, the text and the
// expected form. Numbers of every kind, floats included, go through ParseWhole, which accepts only
// what hostkit::ReadNumber reports as OK.
template <typename T>
bool ParseWhole(const std::string& text, T* out, int base = 10) {
    return hostkit::ReadNumber(text, out, base) == hostkit::NumberRead::OK;
}

std::string Trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    // Text of blanks alone has no first non-blank, and substr would throw on npos, hence the test
    // below.
    const size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

[[noreturn]] void Fail(const std::string& option, const std::string& text, const char* form) {
    throw InputError(option + " " + hostkit::ShownText(text) + ": expected " + form);
}

}  // namespace

const char* const SIZE_FORM = "WIDTHxHEIGHT in pixels, e.g. 256x256";
const char* const POINT_FORM = "three finite numbers X,Y,Z";
const char* const TIMES_FORM = "times in whole milliseconds, 0 or more, separated by commas";
const char* const HEX_COLOR_FORM = "a hex colour RRGGBB or AARRGGBB";

bool ReadSize(const std::string& text, int* width, int* height) {
    // Only the first x splits, so "1x2x3" leaves "2x3" as the height's text.
    const size_t x = text.find_first_of("xX");
    return x != std::string::npos && ParseWhole(text.substr(0, x), width) &&
           ParseWhole(text.substr(x + 1), height);
}

bool ReadPoint(const std::string& text, float out[3]) {
    const size_t first = text.find(',');
    // Without a first comma, `second` becomes npos too, so one test covers both; searching from
    // npos + 1 would wrap to the start of the text. In "0,30,140" the commas are at 1 and 4, and
    // the middle piece is 4 - 1 - 1 = 2 characters long.
    const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    return second != std::string::npos && ParseWhole(text.substr(0, first), &out[0]) &&
           ParseWhole(text.substr(first + 1, second - first - 1), &out[1]) &&
           ParseWhole(text.substr(second + 1), &out[2]) && isfinite(out[0]) && isfinite(out[1]) &&
           isfinite(out[2]);
}

bool ReadTimes(const std::string& text, std::vector<int>* out) {
    std::vector<int> times;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // The last piece has no comma after it, and npos as the length takes the rest of the text.
        const std::string piece =
            Trimmed(text.substr(start, comma == std::string::npos ? comma : comma - start));
        int value = 0;
        if (!ParseWhole(piece, &value) || value < 0) {
            return false;
        }
        times.push_back(value);
        if (comma == std::string::npos) {
            *out = times;
            return true;
        }
        start = comma + 1;
    }
}

bool ReadHexColor(const std::string& text, uint32_t* argb) {
    std::string digits = text;
    // At most one prefix is removed. Comparing from position 0 is valid even on empty text, which
    // simply does not match.
    if (digits.compare(0, 1, "#") == 0) {
        digits = digits.substr(1);
    } else if (digits.compare(0, 2, "0x") == 0 || digits.compare(0, 2, "0X") == 0) {
        digits = digits.substr(2);
    }
    uint32_t value = 0;
    // The length is checked after the prefix is gone, so "FFF" is refused. Eight digits just fill
    // the 32 bits; six get an opaque alpha, "141418" becoming 0xFF141418.
    if ((digits.size() != 6 && digits.size() != 8) || !ParseWhole(digits, &value, 16)) {
        return false;
    }
    *argb = digits.size() == 6 ? value | 0xFF000000u : value;
    return true;
}

void ParseResolution(const std::string& option, const std::string& text, int* width, int* height) {
    if (!ReadSize(text, width, height)) {
        Fail(option, text, SIZE_FORM);
    }
}

void ParsePoint(const std::string& option, const std::string& text, float out[3]) {
    if (!ReadPoint(text, out)) {
        Fail(option, text, POINT_FORM);
    }
}

std::vector<int> ParseTimes(const std::string& option, const std::string& text) {
    std::vector<int> times;
    if (!ReadTimes(text, &times)) {
        Fail(option, text, TIMES_FORM);
    }
    return times;
}

uint32_t ParseHexColor(const std::string& option, const std::string& text) {
    uint32_t argb = 0;
    if (!ReadHexColor(text, &argb)) {
        Fail(option, text, HEX_COLOR_FORM);
    }
    return argb;
}

std::string FormatSize(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string FormatNumber(double value) {
    // Six significant digits with sign and exponent, such as "-1.23457e-308", fit easily.
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string FormatPoint(const float p[3]) {
    return FormatNumber(p[0]) + "," + FormatNumber(p[1]) + "," + FormatNumber(p[2]);
}

std::string FormatHexColor(uint32_t argb) {
    char text[16];
    // An opaque alpha can be dropped because ReadHexColor restores it. Zero padding keeps the
    // length at the six or eight digits it demands: 0xFF00000F is written "00000F", and 0x80141418
    // keeps all eight.
    if ((argb >> 24) == 0xFF) {
        snprintf(text, sizeof text, "%06X", argb & 0xFFFFFFu);
    } else {
        snprintf(text, sizeof text, "%08X", argb);
    }
    return text;
}

}  // namespace preview
