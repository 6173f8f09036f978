// Temporary names: the seed and a counter mixed, written in base 36.
#include "code/_INCLUDE/kivTemporaryName.h"

void kivTemporaryName(unsigned long long seed, char out[KIV_TEMPORARY_NAME_SIZE]) {
    static unsigned long counter = 0;
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned long long mixed = seed ^ (++counter * 0x9E3779B97F4A7C15ull);
    mixed ^= mixed >> 29;
    mixed *= 0xBF58476D1CE4E5B9ull;
    mixed ^= mixed >> 32;
    // Two 32-bit halves, so a 32-bit build needs no 64-bit division.
    unsigned long halves[2] = {(unsigned long)(mixed & 0xFFFFFFFFu), (unsigned long)(mixed >> 32)};
    const char PREFIX[] = ".~kiv";
    for (int i = 0; i < 5; ++i) {
        out[i] = PREFIX[i];
    }
    for (int i = 5; i < 13; ++i) {
        unsigned long& half = halves[(i - 5) / 4];
        out[i] = DIGITS[half % 36];
        half /= 36;
    }
    out[13] = '\0';
}
