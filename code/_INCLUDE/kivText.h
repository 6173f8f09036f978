// Fixed-size texts: copying that always fits and terminates, and the
// case-insensitive name comparison of the framework.
#ifndef KIV_TEXT_H
#define KIV_TEXT_H

#include <stddef.h>

// Copies `text` into `out` of `capacity` bytes, cut to fit and always
// terminated; a null text gives an empty one.
void kivCopyText(char* out, size_t capacity, const char* text);

// Copies the path `text` into `out` of `capacity` bytes when it fits;
// otherwise `out` becomes empty, since a cut path names another file.
// 1 when copied; a null text gives an empty one and 1.
int kivCopyPath(char* out, size_t capacity, const char* text);

// A-Z fold to a-z, other bytes compare as unsigned values; a prefix sorts
// first. Negative, 0 or positive like strcmp; null counts as empty.
int kivCompareNames(const char* a, const char* b);

#endif
