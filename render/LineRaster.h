// Rasterising of scene lines, such as a ground grid: one-pixel opaque lines
// between world points, cut at the near depth and at the screen's edges,
// drawn after the models and depth-tested against them without writing
// depth, so that models hide them and hide behind them, and sprites are
// blended over them as over the background.
#ifndef RENDER_LINE_RASTER_H
#define RENDER_LINE_RASTER_H

#include <stdint.h>

#include "render/Camera.h"
#include "render/PixelColour.h"
#include "render/Target.h"

namespace render {

// A line of the scene, in world units.
struct SceneLine {
    float from[3];
    float to[3];
    uint32_t color;  // 0xAARRGGBB; drawn opaque
};

// A line on the screen: its ends in pixels with reciprocal view depths, and
// the steps it is drawn in.
struct ScreenLine {
    Rgba colour;
    float x0, y0, invDepth0;
    float dx, dy, dInvDepth;  // from end 0 to end 1
    int steps;                // points at step / steps along it, 0..steps
    int y0Row, y1Row;         // rows, within the target
};

// False when the line shows nowhere on a width x height screen.
bool SetUpLine(const View& view, int width, int height, const SceneLine& line, ScreenLine* out);

// Draws the line's pixels within the target's band where it is nearer than
// what is there.
void FillLine(const Target& target, const ScreenLine& line);

}  // namespace render

#endif
