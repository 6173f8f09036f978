// Sprite rasterising row by row over the part of each row that the turned
// square (or the disc inside it) covers. A square parallel to the screen
// projects to a square, so the sprite is its centre's projection with
// half-size size / 2 x focal / depth. Along a row the texel coordinates
// change linearly, so within one texel cell the bilinear texture is a
// quadratic in the pixel offset: a magnified sprite is filled cell by cell
// with forward differences, a small one sampled pixel by pixel.
//
// Within a cell a pixel costs its blend and the additions that step the
// quadratic; the rest is the cell's set-up, which the loops keep short: the
// cells a row crosses are found from two arithmetic sequences (where s and
// where t reach the next cell edge) without waiting on the cell before, and
// each cell's patch is read whole from the texture.
#include "render/SpriteRaster.h"

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "math/kivScalar.h"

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
Lanes Sample(const TextureCell* cells, float s, float t) {
    s = ClampCoordinate(s);
    t = ClampCoordinate(t);
    const int i = static_cast<int>(s);
    const int j = static_cast<int>(t);
    const Lanes fs = Splat(s - static_cast<float>(i));
    const Lanes ft = Splat(t - static_cast<float>(j));
    const TextureCell& cell = cells[j * TEXTURE_STRIDE + i];
    return (Load(cell.base) + Load(cell.alongS) * fs) +
           (Load(cell.alongT) + Load(cell.cross) * fs) * ft;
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
            Sample(sprite.cells, row.s0 + kf * sprite.ds, row.t0 + kf * sprite.dt) * tint;
        if (source[3] > 0.0f) {
            Blend(source, &row.colour[k]);
        }
    }
}

// The row a texel cell at a time. The cells follow each other as the row
// crosses s and t cell edges, which lie at pixel offsets a constant apart
// along each; the offsets are kept in 32.32 fixed point, so that taking the
// nearer edge is integer compares and masks rather than branches. At a
// cell's first pixel m = 0 its patch along the row is q(m) = a + b m + c m^2,
// each pixel blended as q + out (1 - alpha of q).
template <bool TESTED, bool LINEAR>
void CellRow(const SpriteSetup& sprite, const Row& row) {
    // Locals throughout: a store to the picture could otherwise stand for
    // a change to any of the sprite's fields.
    Rgba* const colour = row.colour;
    const float* const depths = row.depth;
    const float depth = sprite.depth;
    const TextureCell* const cells = sprite.cells;
    const uint8_t* const visible = sprite.visible;
    const float s0 = row.s0;
    const float t0 = row.t0;
    const float ds = sprite.ds;
    const float dt = sprite.dt;
    const Lanes tint = Load(sprite.tint);
    const Lanes tintDs = tint * ds;
    const Lanes tintDt = tint * dt;
    const Lanes tintDsDt = tint * (ds * dt);

    int i = static_cast<int>(ClampCoordinate(s0));
    int j = static_cast<int>(ClampCoordinate(t0));
    const int stepI = ds >= 0.0f ? 1 : -1;
    const int stepJ = dt >= 0.0f ? 1 : -1;
    // Offsets from the row's first pixel to the next s and t edges; a pixel
    // exactly on an edge stays in the cell before it.
    const float farthest = 1048576.0f;  // pixels: beyond any row
    const auto fixed = [farthest](float offset) {
        return static_cast<int64_t>(std::min(std::max(offset, -1.0f), farthest) * 4294967296.0f);
    };
    int64_t edgeS = fixed(ds > 0.0f   ? (static_cast<float>(i + 1) - s0) * sprite.cellS
                          : ds < 0.0f ? (s0 - static_cast<float>(i)) * sprite.cellS
                                      : farthest);
    int64_t edgeT = fixed(dt > 0.0f   ? (static_cast<float>(j + 1) - t0) * sprite.cellT
                          : dt < 0.0f ? (t0 - static_cast<float>(j)) * sprite.cellT
                                      : farthest);
    const int64_t cellS = fixed(sprite.cellS);  // at least one pixel: perCell
    const int64_t cellT = fixed(sprite.cellT);
    const int last = row.count - 1;
    const int lastCell = TEXTURE_SIDE * TEXTURE_STRIDE + TEXTURE_SIDE;
    for (int k = 0; k <= last;) {
        const bool crossesS = edgeS <= edgeT;
        const int64_t edge = std::min(edgeS, edgeT);
        const int end = static_cast<int>(std::min<int64_t>(edge >> 32, last));
        if (end >= k) {
            const int at = std::max(0, std::min(j * TEXTURE_STRIDE + i, lastCell));
            // A cell transparent at all four corners leaves its pixels as they are.
            if (visible[at]) {
                const float kf = static_cast<float>(k);
                const float fs = s0 + kf * ds - static_cast<float>(i);
                const float ft = t0 + kf * dt - static_cast<float>(j);
                const TextureCell& cell = cells[at];
                const Lanes cross = Load(cell.cross);
                const Lanes alongT = Load(cell.alongT);
                const Lanes slopeS = Load(cell.alongS) + cross * ft;  // d/dfs at m = 0
                const Lanes slopeT = alongT + cross * fs;             // d/dft
                const Lanes a = (Load(cell.base) + slopeS * fs + alongT * ft) * tint;
                const Lanes b = slopeS * tintDs + slopeT * tintDt;
                const Lanes c = cross * tintDsDt;
                if (TESTED) {
                    Lanes value = a;
                    Lanes step = b + c;  // q(m + 1) - q(m) at m = 0
                    const Lanes stepStep = c * 2.0f;
                    for (int m = k; m <= end; ++m) {
                        if (depth < depths[m]) {
                            Blend(value, &colour[m]);
                        }
                        value += step;
                        step += stepStep;
                    }
                } else {
                    // Even and odd m as two sequences, so that neither
                    // waits on the other's additions. An upright sprite's
                    // patches are linear along the row (c = 0).
                    const Lanes twice = b + b;
                    const Lanes c4 = c * 4.0f;
                    Lanes even = a;
                    Lanes odd = LINEAR ? a + b : a + b + c;
                    Lanes stepEven = LINEAR ? twice : twice + c4;  // q(m + 2) - q(m) at m = 0
                    Lanes stepOdd = LINEAR ? twice : stepEven + c4;
                    const Lanes stepStep = c4 + c4;
                    Rgba* p = colour + k;
                    Rgba* const stop = colour + end + 1;
                    for (; p + 1 < stop; p += 2) {
                        Blend(even, p);
                        Blend(odd, p + 1);
                        even += stepEven;
                        odd += stepOdd;
                        if (!LINEAR) {
                            stepEven += stepStep;
                            stepOdd += stepStep;
                        }
                    }
                    if (p < stop) {
                        Blend(even, p);
                    }
                }
            }
            k = end + 1;
        }
        // Masks, not branches: which edge comes next follows no pattern in
        // a turned sprite.
        const int64_t alongS = -static_cast<int64_t>(crossesS);
        i += stepI & static_cast<int>(alongS);
        j += stepJ & ~static_cast<int>(alongS);
        edgeS += cellS & alongS;
        edgeT += cellT & ~alongS;
    }
}

template <bool TESTED>
void TexturedRow(const SpriteSetup& sprite, const Row& row) {
    if (sprite.perCell) {
        if (sprite.ds * sprite.dt != 0.0f) {
            CellRow<TESTED, false>(sprite, row);
        } else {
            CellRow<TESTED, true>(sprite, row);
        }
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
        texture.cells.size() < static_cast<size_t>(TEXTURE_STRIDE) * TEXTURE_STRIDE ||
        texture.visible.size() < texture.cells.size()) {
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
    const float c = CosOf(angle);
    const float s = SinOf(angle);
    const float reach = half * (fabsf(c) + fabsf(s));
    int x0, x1;
    if (!PixelSpan(centreY - reach, centreY + reach, height, &out->y0, &out->y1) ||
        !PixelSpan(centreX - reach, centreX + reach, width, &x0, &x1)) {
        return false;
    }
    const Rgba tint = Unpack(sprite.color);
    out->tint = {tint.r * tint.a, tint.g * tint.a, tint.b * tint.a, tint.a};
    out->cells = texture.cells.data();
    out->visible = texture.visible.data();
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
