// floorf and ceilf to int, for the rasterisers' and noise's inner loops: on
// baseline x86-64 the library functions are calls, and these are two
// instructions. Arguments must lie within the range of int.
#ifndef RENDER_FLOOR_CEIL_H
#define RENDER_FLOOR_CEIL_H

#include <stdint.h>

namespace render {

inline int32_t FloorToInt(float x) {
    const int32_t i = static_cast<int32_t>(x);
    return static_cast<float>(i) > x ? i - 1 : i;
}

inline int32_t CeilToInt(float x) {
    const int32_t i = static_cast<int32_t>(x);
    return static_cast<float>(i) < x ? i + 1 : i;
}

}  // namespace render

#endif
