// Numbers read from text the one way every tool reads them, the effect
// files' values and the preview's options alike: from_chars, which unlike
// strtol and strtof ignores the locale (a point is always the decimal
// separator, as in the files the module writes) and takes no sign '+',
// blank or base prefix.
#ifndef HOSTKIT_NUMBER_TEXT_H
#define HOSTKIT_NUMBER_TEXT_H

#include <charconv>
#include <string>
#include <type_traits>

namespace hostkit {

enum class NumberRead {
    OK,
    NOT_A_NUMBER,  // empty, or not the whole text a number
    OUT_OF_RANGE,  // a number the type cannot hold
};

// The whole of `text` as a number of type T; integers in `base`.
template <typename T>
NumberRead ReadNumber(const std::string& text, T* out, int base = 10) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    std::from_chars_result result;
    if constexpr (std::is_floating_point<T>::value) {
        result = std::from_chars(begin, end, *out);
    } else {
        result = std::from_chars(begin, end, *out, base);
    }
    if (result.ec == std::errc::result_out_of_range) {
        return NumberRead::OUT_OF_RANGE;
    }
    return result.ec == std::errc() && result.ptr == end && !text.empty()
               ? NumberRead::OK
               : NumberRead::NOT_A_NUMBER;
}

}  // namespace hostkit

#endif
