// Option value parsing, locale-independent like the effect files.
#include "tools/preview/formats/OptionValues.h"

#include <math.h>

#include <charconv>
#include <type_traits>

#include "tools/preview/running/PreviewSettings.h"
#include "tools/hostkit/ShownText.h"

namespace preview {

namespace {

template <typename T>
bool ParseWhole(const std::string& text, T* out, int base = 10) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    std::from_chars_result result;
    if constexpr (std::is_floating_point<T>::value) {
        result = std::from_chars(begin, end, *out);
    } else {
        result = std::from_chars(begin, end, *out, base);
    }
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

[[noreturn]] void Fail(const std::string& option, const std::string& text,
                       const std::string& expected) {
    throw InputError(option + " " + hostkit::ShownText(text) + ": expected " + expected);
}

}  // namespace

void ParseResolution(const std::string& option, const std::string& text, int* width, int* height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos || !ParseWhole(text.substr(0, x), width) ||
        !ParseWhole(text.substr(x + 1), height)) {
        Fail(option, text, "WIDTHxHEIGHT in pixels, e.g. 256x256");
    }
}

void ParsePoint(const std::string& option, const std::string& text, float out[3]) {
    size_t first = text.find(',');
    size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos || !ParseWhole(text.substr(0, first), &out[0]) ||
        !ParseWhole(text.substr(first + 1, second - first - 1), &out[1]) ||
        !ParseWhole(text.substr(second + 1), &out[2]) || !isfinite(out[0]) || !isfinite(out[1]) ||
        !isfinite(out[2])) {
        Fail(option, text, "three finite numbers X,Y,Z");
    }
}

std::vector<int> ParseTimes(const std::string& option, const std::string& text) {
    std::vector<int> times;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        const std::string piece =
            text.substr(start, comma == std::string::npos ? comma : comma - start);
        int value = 0;
        if (!ParseWhole(piece, &value) || value < 0) {
            Fail(option, text, "times in whole milliseconds, 0 or more, separated by commas");
        }
        times.push_back(value);
        if (comma == std::string::npos) {
            return times;
        }
        start = comma + 1;
    }
}

uint32_t ParseHexColor(const std::string& option, const std::string& text) {
    std::string digits = text;
    if (digits.compare(0, 1, "#") == 0) {
        digits = digits.substr(1);
    } else if (digits.compare(0, 2, "0x") == 0 || digits.compare(0, 2, "0X") == 0) {
        digits = digits.substr(2);
    }
    uint32_t value = 0;
    if ((digits.size() != 6 && digits.size() != 8) || !ParseWhole(digits, &value, 16)) {
        Fail(option, text, "a hex colour RRGGBB or AARRGGBB");
    }
    return digits.size() == 6 ? value | 0xFF000000u : value;
}

}  // namespace preview
