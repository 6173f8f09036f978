// Sprite rasterising row by row over the part of each row that the turned
// square (or the disc inside it) covers. A square parallel to the screen
// projects to a square, so the sprite is its centre's projection with
// half-size size / 2 x focal / depth.
#include "render/SpriteRaster.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace render {
namespace {

// Four floats worked on at once (GCC's and Clang's vector extension): one
// pixel or texel, red, green, blue, alpha.
typedef float Lanes __attribute__((vector_size(16)));

const float RADIANS_PER_DEGREE = 0.017453292f;
const float HALF_SIDE = 0.5f * TEXTURE_SIDE;
// Highest padded texel coordinate sampled, so that the right-hand neighbour
// of the last texel (the transparent frame) is still inside the texture.
const float LAST_COORDINATE = static_cast<float>(TEXTURE_SIDE) + 0.999f;

Lanes Load(const Rgba& c) {
    Lanes lanes;
    memcpy(&lanes, &c, sizeof lanes);
    return lanes;
}

void Store(const Lanes& lanes, Rgba* c) {
    memcpy(c, &lanes, sizeof lanes);
}

// Narrows [low, high] to the offsets x where |a + x * b| <= limit.
void Narrow(float a, float b, float limit, float* low, float* high) {
    if (fabsf(b) < 1e-12f) {
        if (fabsf(a) > limit) {
            *low = 1.0f;
            *high = -1.0f;
        }
        return;
    }
    float from = (-limit - a) / b;
    float to = (limit - a) / b;
    if (from > to) {
        const float swap = from;
        from = to;
        to = swap;
    }
    *low = from > *low ? from : *low;
    *high = to < *high ? to : *high;
}

// Bilinear sample of a premultiplied texture at padded texel coordinates.
Lanes Sample(const Rgba* texels, float s, float t) {
    s = std::max(0.0f, std::min(s, LAST_COORDINATE));
    t = std::max(0.0f, std::min(t, LAST_COORDINATE));
    const int i = static_cast<int>(s);
    const int j = static_cast<int>(t);
    const float fs = s - static_cast<float>(i);
    const float ft = t - static_cast<float>(j);
    const Rgba* below = texels + j * TEXTURE_STRIDE + i;
    const Rgba* above = below + TEXTURE_STRIDE;
    const float w11 = fs * ft;
    const float w10 = fs - w11;
    const float w01 = ft - w11;
    const float w00 = 1.0f - fs - w01;
    return (Load(below[0]) * w00 + Load(below[1]) * w10) +
           (Load(above[0]) * w01 + Load(above[1]) * w11);
}

}  // namespace

bool SetUpSprite(const View& view, int width, int height, const SpriteJob& sprite,
                 const ShaderTexture& texture, SpriteSetup* out) {
    const float depth = sprite.view[2];
    if (!(depth >= NEAR_DEPTH) || !isfinite(depth) || !isfinite(sprite.view[0]) ||
        !isfinite(sprite.view[1]) ||
        texture.texels.size() < static_cast<size_t>(TEXTURE_STRIDE) * TEXTURE_STRIDE) {
        return false;
    }
    float centreX;
    float centreY;
    ToScreen(view, sprite.view, &centreX, &centreY);
    const float half = 0.5f * sprite.size * view.focal / depth;
    if (!(half > 0.0f) || !isfinite(half) || !isfinite(centreX) || !isfinite(centreY)) {
        return false;
    }
    const float angle = isfinite(sprite.rotation) ? sprite.rotation * RADIANS_PER_DEGREE : 0.0f;
    const float c = cosf(angle);
    const float s = sinf(angle);
    const float reach = half * (fabsf(c) + fabsf(s));
    int x0, x1;
    if (!PixelSpan(centreY - reach, centreY + reach, height, &out->y0, &out->y1) ||
        !PixelSpan(centreX - reach, centreX + reach, width, &x0, &x1)) {
        return false;
    }
    const Rgba tint = Unpack(sprite.color);
    out->tint = {tint.r * tint.a, tint.g * tint.a, tint.b * tint.a, tint.a};
    out->texels = texture.texels.data();
    out->depth = depth;
    out->centreX = centreX;
    out->centreY = centreY;
    out->half = half;
    out->c = c;
    out->s = s;
    out->reach = reach;
    out->scale = HALF_SIDE / half;
    out->disc = !ShaderFillsSquare(sprite.shader);
    return true;
}

uint64_t FillSprite(const Target& target, const Band& band, const SpriteSetup& sprite,
                    const float* rowDepth, SpriteFill fill) {
    const int first = std::max(sprite.y0, band.first);
    const int last = std::min(sprite.y1, band.end - 1);
    const float half = sprite.half;
    const float c = sprite.c;
    const float s = sprite.s;
    // Screen offset (dx, dy up) from the centre to texture (u, v) is the
    // inverse turn scaled to the half-size; in padded texel coordinates
    // u = -1 lies at 0.5.
    const float scale = sprite.scale;
    const float ds = c * scale;  // per pixel to the right
    const float dt = -s * scale;
    // With the tint's alpha folded into its colour, one expression blends
    // all four lanes: out = source + out * (1 - source alpha).
    const Lanes tint = Load(sprite.tint);
    const Lanes flat = tint;
    const float flatKeep = 1.0f - tint[3];
    uint64_t covered = 0;
    for (int y = first; y <= last; ++y) {
        const float dy = sprite.centreY - (static_cast<float>(y) + 0.5f);
        // The square: |dx c + dy s| <= half and |-dx s + dy c| <= half.
        float low = -sprite.reach;
        float high = sprite.reach;
        Narrow(dy * s, c, half, &low, &high);
        Narrow(dy * c, -s, half, &low, &high);
        if (sprite.disc) {
            const float across2 = half * half - dy * dy;
            if (across2 <= 0.0f) {
                continue;
            }
            const float across = sqrtf(across2);
            low = low > -across ? low : -across;
            high = high < across ? high : across;
        }
        int x0, x1;
        if (!PixelSpan(sprite.centreX + low, sprite.centreX + high, target.width, &x0, &x1)) {
            continue;
        }
        covered += static_cast<uint64_t>(x1 - x0 + 1);
        Rgba* colourRow = target.colour + static_cast<size_t>(y) * target.width;
        if (fill == SpriteFill::FLAT) {
            for (int x = x0; x <= x1; ++x) {
                Store(flat + Load(colourRow[x]) * flatKeep, &colourRow[x]);
            }
            continue;
        }
        const float* depthRow = target.depth + static_cast<size_t>(y) * target.width;
        const bool inFront = sprite.depth < rowDepth[y - band.first];
        const float dx0 = static_cast<float>(x0) + 0.5f - sprite.centreX;
        float texelS = (dx0 * c + dy * s) * scale + HALF_SIDE + 0.5f;
        float texelT = (-dx0 * s + dy * c) * scale + HALF_SIDE + 0.5f;
        for (int x = x0; x <= x1; ++x, texelS += ds, texelT += dt) {
            if (!inFront && sprite.depth >= depthRow[x]) {
                continue;
            }
            const Lanes source = Sample(sprite.texels, texelS, texelT) * tint;
            if (source[3] <= 0.0f) {
                continue;
            }
            Store(source + Load(colourRow[x]) * (1.0f - source[3]), &colourRow[x]);
        }
    }
    return covered;
}

}  // namespace render
