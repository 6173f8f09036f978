// Sprite rasterising row by row over the part of each row that the turned
// square (or the disc inside it) covers. A square parallel to the screen
// projects to a square, so the sprite is its centre's projection with
// half-size size / 2 x focal / depth. Along a row the texel coordinates
// change linearly, so within one texel cell the bilinear texture is a
// quadratic in the pixel offset: a magnified sprite is filled cell by cell
// with forward differences, a small one sampled pixel by pixel.
#include "render/SpriteRaster.h"

#include <float.h>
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
// Texel cells crossed per pixel (|ds| + |dt|) up to which a row is filled
// cell by cell: beyond it a cell holds too few pixels to pay for its set-up.
const float PER_CELL_LIMIT = 1.0f;

Lanes Load(const Rgba& c) {
    Lanes lanes;
    memcpy(&lanes, &c, sizeof lanes);
    return lanes;
}

void Store(const Lanes& lanes, Rgba* c) {
    memcpy(c, &lanes, sizeof lanes);
}

Lanes Splat(float value) {
    return Lanes{value, value, value, value};
}

Lanes Alpha(const Lanes& c) {
    return Lanes{c[3], c[3], c[3], c[3]};
}

// out = source + out * (1 - source alpha), with premultiplied colours.
void Blend(const Lanes& source, Rgba* out) {
    Store(source + Load(*out) * (Splat(1.0f) - Alpha(source)), out);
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

float ClampCoordinate(float value) {
    return std::max(0.0f, std::min(value, LAST_COORDINATE));  // NaN gives 0
}

// Bilinear sample of a premultiplied texture at padded texel coordinates.
Lanes Sample(const Rgba* texels, float s, float t) {
    s = ClampCoordinate(s);
    t = ClampCoordinate(t);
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

// One row's pixels x0..x1, whose first pixel centre lies at padded texel
// coordinates (s0, t0); pixel k at (s0 + k ds, t0 + k dt).
struct Row {
    Rgba* colour;        // pixel x0
    const float* depth;  // pixel x0; only read when `tested`
    int count;
    float s0, t0;
};

// Pixels the depth test lets through: all of them in rows the sprite lies
// in front of.
template <bool TESTED>
bool Passes(const Row& row, float depth, int k) {
    return !TESTED || depth < row.depth[k];
}

template <bool TESTED>
void SampleRow(const SpriteSetup& sprite, const Row& row) {
    const Lanes tint = Load(sprite.tint);
    for (int k = 0; k < row.count; ++k) {
        if (!Passes<TESTED>(row, sprite.depth, k)) {
            continue;
        }
        const float kf = static_cast<float>(k);
        const Lanes source =
            Sample(sprite.texels, row.s0 + kf * sprite.ds, row.t0 + kf * sprite.dt) * tint;
        if (source[3] > 0.0f) {
            Blend(source, &row.colour[k]);
        }
    }
}

// Blends `count` pixels from offset k of q(j) = a + b j + c j^2, j = 0, 1,
// ..., by its forward differences.
template <bool TESTED>
void BlendQuadratic(const Row& row, float depth, int k, int count, const Lanes& a, const Lanes& b,
                    const Lanes& c) {
    Lanes value = a;
    Lanes step = b + c;  // q(j + 1) - q(j) for j = 0
    const Lanes stepStep = c * 2.0f;
    for (int j = k; j < k + count; ++j) {
        if (Passes<TESTED>(row, depth, j)) {
            Blend(value, &row.colour[j]);
        }
        value += step;
        step += stepStep;
    }
}

// The row a texel cell at a time: at each cell's first pixel (fs, ft) are
// the fractions within it, and the bilinear patch along the row is
// B00 + As fs + At ft + D fs ft with fs, ft advancing by ds, dt.
template <bool TESTED>
void CellRow(const SpriteSetup& sprite, const Row& row) {
    const Lanes tint = Load(sprite.tint);
    const Lanes tintDs = tint * sprite.ds;
    const Lanes tintDt = tint * sprite.dt;
    const Lanes tintDsDt = tint * (sprite.ds * sprite.dt);
    for (int k = 0; k < row.count;) {
        const float kf = static_cast<float>(k);
        const float s = ClampCoordinate(row.s0 + kf * sprite.ds);
        const float t = ClampCoordinate(row.t0 + kf * sprite.dt);
        const int i = static_cast<int>(s);
        const int j = static_cast<int>(t);
        const float fs = s - static_cast<float>(i);
        const float ft = t - static_cast<float>(j);
        // Pixels after this one still in the cell; a pixel exactly on the
        // far edge takes this cell's value there, which is the next one's.
        const float leftS = sprite.ds >= 0.0f ? (1.0f - fs) * sprite.cellS : fs * sprite.cellS;
        const float leftT = sprite.dt >= 0.0f ? (1.0f - ft) * sprite.cellT : ft * sprite.cellT;
        const float left = std::min(std::min(leftS, leftT), static_cast<float>(row.count - 1 - k));
        const int count = static_cast<int>(left) + 1;
        const Rgba* below = sprite.texels + j * TEXTURE_STRIDE + i;
        const Rgba* above = below + TEXTURE_STRIDE;
        const Lanes b00 = Load(below[0]);
        const Lanes b10 = Load(below[1]);
        const Lanes b01 = Load(above[0]);
        const Lanes b11 = Load(above[1]);
        // A cell transparent at all four corners leaves its pixels as they are.
        if (std::max(std::max(b00[3], b10[3]), std::max(b01[3], b11[3])) > 0.0f) {
            const Lanes as = b10 - b00;
            const Lanes at = b01 - b00;
            const Lanes d = (b11 - b10) - at;
            const Lanes alongS = as + d * ft;  // d/dfs at the first pixel
            const Lanes alongT = at + d * fs;  // d/dft
            const Lanes first = (b00 + alongS * fs + at * ft) * tint;
            const Lanes linear = alongS * tintDs + alongT * tintDt;
            const Lanes square = d * tintDsDt;
            BlendQuadratic<TESTED>(row, sprite.depth, k, count, first, linear, square);
        }
        k += count;
    }
}

template <bool TESTED>
void TexturedRow(const SpriteSetup& sprite, const Row& row) {
    if (sprite.perCell) {
        CellRow<TESTED>(sprite, row);
    } else {
        SampleRow<TESTED>(sprite, row);
    }
}

void FlatRow(const SpriteSetup& sprite, const Row& row) {
    const Lanes colour = Load(sprite.tint);
    const Lanes keep = Splat(1.0f) - Alpha(colour);
    for (int k = 0; k < row.count; ++k) {
        Store(colour + Load(row.colour[k]) * keep, &row.colour[k]);
    }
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
    // Screen offset (dx, dy up) from the centre to texture (u, v) is the
    // inverse turn scaled to the half-size.
    out->scale = HALF_SIDE / half;
    out->ds = c * out->scale;
    out->dt = -s * out->scale;
    // A coordinate that does not change along a row never leaves its cell.
    out->cellS = out->ds != 0.0f ? 1.0f / fabsf(out->ds) : FLT_MAX;
    out->cellT = out->dt != 0.0f ? 1.0f / fabsf(out->dt) : FLT_MAX;
    out->perCell = fabsf(out->ds) + fabsf(out->dt) <= PER_CELL_LIMIT;
    out->disc = !ShaderFillsSquare(sprite.shader);
    return true;
}

uint64_t FillSprite(const Target& target, const SpriteSetup& sprite, const float* rowDepth,
                    SpriteFill fill) {
    const int first = std::max(sprite.y0, target.band.first);
    const int last = std::min(sprite.y1, target.band.end - 1);
    const float half = sprite.half;
    const float c = sprite.c;
    const float s = sprite.s;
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
        // In padded texel coordinates u = -1 lies at 0.5.
        const float dx0 = static_cast<float>(x0) + 0.5f - sprite.centreX;
        const Row row = {target.ColourRow(y) + x0, target.DepthRow(y) + x0, x1 - x0 + 1,
                         (dx0 * c + dy * s) * sprite.scale + HALF_SIDE + 0.5f,
                         (-dx0 * s + dy * c) * sprite.scale + HALF_SIDE + 0.5f};
        if (fill == SpriteFill::FLAT) {
            FlatRow(sprite, row);
        } else if (sprite.depth < rowDepth[y - target.band.first]) {
            TexturedRow<false>(sprite, row);
        } else {
            TexturedRow<true>(sprite, row);
        }
    }
    return covered;
}

}  // namespace render
