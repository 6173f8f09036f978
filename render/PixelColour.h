// Colour as the rasterisers work with it: four floats 0..1, unpacked from and
// packed to the picture's 0xAARRGGBB.
#ifndef RENDER_PIXEL_COLOUR_H
#define RENDER_PIXEL_COLOUR_H

#include <stddef.h>
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

// Aligned so that a pixel loads and stores as one 16-byte vector.
struct alignas(16) Rgba {
    float r, g, b, a;
};

// NaN gives 0.
inline float Clamp01(float value) {
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

inline Rgba Unpack(uint32_t argb) {
    const float scale = 1.0f / 255.0f;
    return {static_cast<float>((argb >> 16) & 0xFFu) * scale,
            static_cast<float>((argb >> 8) & 0xFFu) * scale,
            static_cast<float>(argb & 0xFFu) * scale, static_cast<float>(argb >> 24) * scale};
}

// Clamps each channel to 0..1 and rounds to the nearest of 256 levels.
inline uint32_t Pack(const Rgba& c) {
    const auto level = [](float value) {
        return static_cast<uint32_t>(Clamp01(value) * 255.0f + 0.5f);
    };
    return level(c.a) << 24 | level(c.r) << 16 | level(c.g) << 8 | level(c.b);
}

// Pack of `count` pixels, four at a time where SSE2 is there; the same
// bits as Pack pixel by pixel (maxps gives its second operand, 0, for NaN).
inline void PackRow(const Rgba* colour, uint32_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 levels = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    for (; i + 4 <= count; i += 4) {
        __m128i pixels[4];
        for (int k = 0; k < 4; ++k) {
            __m128 c = _mm_load_ps(&colour[i + k].r);
            // Blue, green, red, alpha: the bytes of 0xAARRGGBB in memory order.
            c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
            c = _mm_min_ps(_mm_max_ps(c, zero), one);
            pixels[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, levels), half));
        }
        const __m128i low = _mm_packs_epi32(pixels[0], pixels[1]);
        const __m128i high = _mm_packs_epi32(pixels[2], pixels[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i) {
        out[i] = Pack(colour[i]);
    }
}

// Pack of `count` pixels of premultiplied colour as straight colour: each
// channel divided by the alpha as packed, so that an engine multiplying the
// two bytes back gets the blended colour as nearly as eight bits allow.
// Pixels whose alpha packs to 0 are 0: no colour where nothing shows.
inline void PackStraightRow(const Rgba* colour, uint32_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t level = static_cast<uint32_t>(Clamp01(colour[i].a) * 255.0f + 0.5f);
        if (level == 0) {
            out[i] = 0;
            continue;
        }
        const float unmultiply = 255.0f / static_cast<float>(level);
        const Rgba straight = {colour[i].r * unmultiply, colour[i].g * unmultiply,
                               colour[i].b * unmultiply, colour[i].a};
        out[i] = Pack(straight);
    }
}

}  // namespace render

#endif
