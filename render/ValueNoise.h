// Deterministic value noise for the procedural shaders and models: random
// values on an integer lattice from a fixed hash, smoothly interpolated, so
// the same point always gives the same value on every run and machine.
#ifndef RENDER_VALUE_NOISE_H
#define RENDER_VALUE_NOISE_H

#include <stdint.h>

#include "render/FloorCeil.h"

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
inline float ValueNoise3(float x, float y, float z) {
    const int32_t ix = FloorToInt(x);
    const int32_t iy = FloorToInt(y);
    const int32_t iz = FloorToInt(z);
    const float sx = SmoothFraction(x - static_cast<float>(ix));
    const float sy = SmoothFraction(y - static_cast<float>(iy));
    const float sz = SmoothFraction(z - static_cast<float>(iz));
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

// Adds `weight` x 2D value noise at (x0 + i * dx, y) to out[i] for i < count.
// Along a row the lattice cell changes only every few samples, so its four
// corner values are looked up once per cell rather than once per sample.
inline void AddValueNoiseRow(float x0, float dx, float y, float weight, int count, float* out) {
    const int32_t iy = FloorToInt(y);
    const float sy = SmoothFraction(y - static_cast<float>(iy));
    bool haveCell = false;
    int32_t cell = 0;
    float left = 0.0f;
    float right = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float x = x0 + static_cast<float>(i) * dx;
        const int32_t ix = FloorToInt(x);
        if (!haveCell || ix != cell) {
            haveCell = true;
            cell = ix;
            const float a = LatticeValue(ix, iy, 0);
            const float b = LatticeValue(ix + 1, iy, 0);
            left = a + (LatticeValue(ix, iy + 1, 0) - a) * sy;
            right = b + (LatticeValue(ix + 1, iy + 1, 0) - b) * sy;
        }
        out[i] += weight * (left + (right - left) * SmoothFraction(x - static_cast<float>(ix)));
    }
}

// Three octaves of value noise along a row, each twice as fine and half as
// strong as the one before; 0..1.
inline void TurbulenceRow(float x0, float dx, float y, int count, float* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = 0.0f;
    }
    AddValueNoiseRow(x0, dx, y, 1.0f / 1.75f, count, out);
    AddValueNoiseRow(x0 * 2.0f + 17.1f, dx * 2.0f, y * 2.0f - 9.3f, 0.5f / 1.75f, count, out);
    AddValueNoiseRow(x0 * 4.0f - 31.7f, dx * 4.0f, y * 4.0f + 5.9f, 0.25f / 1.75f, count, out);
}

}  // namespace render

#endif
