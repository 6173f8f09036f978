// Deterministic value noise for the procedural shaders and models: random
// values on an integer lattice from a fixed hash, smoothly interpolated, so
// the same point always gives the same value on every run and machine.
#ifndef REF_VALUE_NOISE_H
#define REF_VALUE_NOISE_H

#include <math.h>
#include <stdint.h>

namespace ref {
namespace render {

inline uint32_t HashLattice(int32_t x, int32_t y, int32_t z) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
                 static_cast<uint32_t>(z) * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// 0 <= value < 1.
inline float LatticeValue(int32_t x, int32_t y, int32_t z) {
    return static_cast<float>(HashLattice(x, y, z) >> 8) * (1.0f / 16777216.0f);
}

inline float SmoothFraction(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// Callers keep coordinates within a few thousand units of the origin, so the
// lattice index always fits an int.
inline float ValueNoise2(float x, float y) {
    const float fx = floorf(x);
    const float fy = floorf(y);
    const int32_t ix = static_cast<int32_t>(fx);
    const int32_t iy = static_cast<int32_t>(fy);
    const float sx = SmoothFraction(x - fx);
    const float sy = SmoothFraction(y - fy);
    const float a = LatticeValue(ix, iy, 0);
    const float b = LatticeValue(ix + 1, iy, 0);
    const float c = LatticeValue(ix, iy + 1, 0);
    const float d = LatticeValue(ix + 1, iy + 1, 0);
    const float top = a + (b - a) * sx;
    const float bottom = c + (d - c) * sx;
    return top + (bottom - top) * sy;
}

inline float ValueNoise3(float x, float y, float z) {
    const float fz = floorf(z);
    const int32_t iz = static_cast<int32_t>(fz);
    const float sz = SmoothFraction(z - fz);
    const float fx = floorf(x);
    const float fy = floorf(y);
    const int32_t ix = static_cast<int32_t>(fx);
    const int32_t iy = static_cast<int32_t>(fy);
    const float sx = SmoothFraction(x - fx);
    const float sy = SmoothFraction(y - fy);
    float layer[2];
    for (int k = 0; k < 2; ++k) {
        const float a = LatticeValue(ix, iy, iz + k);
        const float b = LatticeValue(ix + 1, iy, iz + k);
        const float c = LatticeValue(ix, iy + 1, iz + k);
        const float d = LatticeValue(ix + 1, iy + 1, iz + k);
        const float top = a + (b - a) * sx;
        const float bottom = c + (d - c) * sx;
        layer[k] = top + (bottom - top) * sy;
    }
    return layer[0] + (layer[1] - layer[0]) * sz;
}

// Three octaves of 2D value noise, each twice as fine and half as strong; 0..1.
inline float Turbulence2(float x, float y) {
    const float sum = ValueNoise2(x, y) + 0.5f * ValueNoise2(x * 2.0f + 17.1f, y * 2.0f - 9.3f) +
                      0.25f * ValueNoise2(x * 4.0f - 31.7f, y * 4.0f + 5.9f);
    return sum * (1.0f / 1.75f);
}

}  // namespace render
}  // namespace ref

#endif
