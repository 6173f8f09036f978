// Lines: cut in view space at the near depth, projected, cut to the screen
// in screen space (where the reciprocal depth is linear), then stepped one
// pixel at a time along the longer axis. A pixel's colour depends only on
// the line, not on the band it is drawn in.
#include "render/LineRaster.h"

#include <math.h>

#include <algorithm>

#include "render/FloorCeil.h"

namespace render {

namespace {

// Cuts p + t d, t in [t0, t1], to low <= coordinate <= high.
bool ClipAxis(float p, float d, float low, float high, float* t0, float* t1) {
    if (d == 0.0f) {
        return p >= low && p <= high;
    }
    float a = (low - p) / d;
    float b = (high - p) / d;
    if (a > b) {
        std::swap(a, b);
    }
    *t0 = std::max(*t0, a);
    *t1 = std::min(*t1, b);
    return *t0 <= *t1;
}

}  // namespace

bool SetUpLine(const View& view, int width, int height, const SceneLine& line, ScreenLine* out) {
    float a[3];
    float b[3];
    ToView(view, line.from, a);
    ToView(view, line.to, b);
    for (int k = 0; k < 3; ++k) {
        if (!isfinite(a[k]) || !isfinite(b[k])) {
            return false;
        }
    }
    if (a[2] < NEAR_DEPTH && b[2] < NEAR_DEPTH) {
        return false;
    }
    // The part in front of the near depth.
    if (a[2] < NEAR_DEPTH || b[2] < NEAR_DEPTH) {
        float* behind = a[2] < NEAR_DEPTH ? a : b;
        const float* front = a[2] < NEAR_DEPTH ? b : a;
        const float t = (NEAR_DEPTH - front[2]) / (behind[2] - front[2]);
        for (int k = 0; k < 3; ++k) {
            behind[k] = front[k] + t * (behind[k] - front[k]);
        }
        behind[2] = NEAR_DEPTH;
    }
    float ax, ay, bx, by;
    ToScreen(view, a, &ax, &ay);
    ToScreen(view, b, &bx, &by);
    if (!isfinite(ax) || !isfinite(ay) || !isfinite(bx) || !isfinite(by)) {
        return false;  // beyond the float range on the screen: nothing sensible to draw
    }
    const float aInv = 1.0f / a[2];
    const float bInv = 1.0f / b[2];
    float t0 = 0.0f;
    float t1 = 1.0f;
    const float dx = bx - ax;
    const float dy = by - ay;
    // Pixel centres lie within [0.5, size - 0.5]; a pixel is drawn when the
    // point falls inside it, so keep [0, size).
    const float inside = 0.999f;
    if (!ClipAxis(ax, dx, 0.0f, (float)width - 1.0f + inside, &t0, &t1) ||
        !ClipAxis(ay, dy, 0.0f, (float)height - 1.0f + inside, &t0, &t1)) {
        return false;
    }
    out->colour = Unpack(line.color | 0xFF000000u);
    out->x0 = ax + t0 * dx;
    out->y0 = ay + t0 * dy;
    out->invDepth0 = aInv + t0 * (bInv - aInv);
    out->dx = (t1 - t0) * dx;
    out->dy = (t1 - t0) * dy;
    out->dInvDepth = (t1 - t0) * (bInv - aInv);
    out->steps = std::max(1, CeilToInt(std::max(fabsf(out->dx), fabsf(out->dy))));
    const int r0 = std::min(std::max(FloorToInt(out->y0), 0), height - 1);
    const int r1 = std::min(std::max(FloorToInt(out->y0 + out->dy), 0), height - 1);
    out->y0Row = std::min(r0, r1);
    out->y1Row = std::max(r0, r1);
    return true;
}

void FillLine(const Target& target, const ScreenLine& line) {
    int first = 0;
    int last = line.steps;
    // Only the steps that can reach the band's rows.
    if (line.dy != 0.0f) {
        float a = ((float)target.band.first - line.y0) / line.dy;
        float b = ((float)target.band.end - line.y0) / line.dy;
        if (a > b) {
            std::swap(a, b);
        }
        // Kept within the line, so that a nearly level one stays in int range.
        a = std::min(std::max(a, -1.0f), 2.0f);
        b = std::min(std::max(b, -1.0f), 2.0f);
        first = std::max(first, FloorToInt(a * (float)line.steps) - 1);
        last = std::min(last, CeilToInt(b * (float)line.steps) + 1);
    }
    const float scale = 1.0f / (float)line.steps;
    for (int i = first; i <= last; ++i) {
        const float t = (float)i * scale;
        const int x = FloorToInt(line.x0 + t * line.dx);
        const int y = FloorToInt(line.y0 + t * line.dy);
        if (y < target.band.first || y >= target.band.end || x < 0 || x >= target.width) {
            continue;
        }
        const float invDepth = line.invDepth0 + t * line.dInvDepth;
        if (!(invDepth > 0.0f)) {
            continue;
        }
        if (1.0f / invDepth < target.DepthRow(y)[x]) {
            target.ColourRow(y)[x] = line.colour;
        }
    }
}

}  // namespace render
