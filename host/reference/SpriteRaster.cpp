// Sprite rasterising over the bounding box of the turned square. A square
// parallel to the screen projects to a square, so the sprite is its centre's
// projection with half-size size / 2 x focal / depth.
#include "host/reference/SpriteRaster.h"

#include <math.h>

namespace ref {
namespace render {
namespace {

const int ROW_CHUNK = 64;  // texels shaded per call, kept on the stack
const float RADIANS_PER_DEGREE = 0.017453292f;

}  // namespace

void RasterSprite(const Frame& frame, const SpriteJob& sprite) {
    const Target& target = frame.target;
    const float depth = sprite.view[2];
    if (!(depth >= NEAR_DEPTH) || !isfinite(depth) || !isfinite(sprite.view[0]) ||
        !isfinite(sprite.view[1])) {
        return;
    }
    float centreX;
    float centreY;
    ToScreen(frame.view, sprite.view, &centreX, &centreY);
    const float half = 0.5f * sprite.size * frame.view.focal / depth;
    if (!(half > 0.0f) || !isfinite(half)) {
        return;
    }
    const float angle = isfinite(sprite.rotation) ? sprite.rotation * RADIANS_PER_DEGREE : 0.0f;
    const float c = cosf(angle);
    const float s = sinf(angle);
    const float reach = half * (fabsf(c) + fabsf(s));
    int x0, x1, y0, y1;
    if (!PixelSpan(centreX - reach, centreX + reach, target.width, &x0, &x1) ||
        !PixelSpan(centreY - reach, centreY + reach, target.height, &y0, &y1)) {
        return;
    }

    // Screen offset (dx, dy up) from the centre to texture (u, v): the
    // inverse turn, scaled to the square's half-size.
    const float inv = 1.0f / half;
    const float du = c * inv;
    const float dv = -s * inv;
    const Rgba tint = Unpack(sprite.color);
    Rgba texels[ROW_CHUNK];
    for (int y = y0; y <= y1; ++y) {
        const float dy = centreY - (static_cast<float>(y) + 0.5f);
        uint32_t* colourRow = target.colour + static_cast<size_t>(y) * target.width;
        const float* depthRow = target.depth + static_cast<size_t>(y) * target.width;
        for (int x = x0; x <= x1; x += ROW_CHUNK) {
            const int count = x1 - x + 1 < ROW_CHUNK ? x1 - x + 1 : ROW_CHUNK;
            const float dx = static_cast<float>(x) + 0.5f - centreX;
            const float u = (dx * c + dy * s) * inv;
            const float v = (-dx * s + dy * c) * inv;
            ShadeRow(sprite.shader, sprite.shaderTime, u, v, du, dv, count, texels);
            for (int i = 0; i < count; ++i) {
                const float alpha = texels[i].a * tint.a;
                if (alpha <= 0.0f || depth >= depthRow[x + i]) {
                    continue;
                }
                colourRow[x + i] = BlendOver(colourRow[x + i], texels[i].r * tint.r,
                                             texels[i].g * tint.g, texels[i].b * tint.b, alpha);
            }
        }
    }
}

}  // namespace render
}  // namespace ref
