// Checks of what the host was handed to draw, shared by the hostile-value
// tests and the spawn fuzz target: finite numbers, and colours that stay
// between the faded and the configured colour.
#ifndef TEST_DRAW_CHECKS_H
#define TEST_DRAW_CHECKS_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

namespace test {

inline bool AllFinite(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

// Each channel of a drawn colour between the faded colour's and the
// configured one's.
inline bool ChannelsBetween(uint32_t drawn, uint32_t faded, uint32_t configured) {
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t d = (drawn >> shift) & 0xFFu;
        uint32_t a = (faded >> shift) & 0xFFu;
        uint32_t b = (configured >> shift) & 0xFFu;
        if (d < (a < b ? a : b) || d > (a < b ? b : a)) {
            return false;
        }
    }
    return true;
}

}  // namespace test

#endif
