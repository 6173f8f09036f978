// The ground grid a preview can draw under the effect: lines on the y = 0
// plane around the point the camera looks at, their spacing a 1-2-5 step
// chosen from how much ground the view takes in, and the label that names
// the spacing in a corner of every frame.
#ifndef PREVIEW_GROUND_GRID_H
#define PREVIEW_GROUND_GRID_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/reference/RefRender.h"
#include "tools/preview/drawing/Image.h"

namespace preview {

struct GroundGrid {
    float spacing = 0.0f;  // world units between lines
    std::vector<ref::SceneLine> lines;
    std::string label;  // "grid 10 units"
};

// The largest of 1, 2, 5 times a power of ten not above `length` (> 0).
float GridStep(float length);

// The grid for a camera and picture, in a colour a little lighter than the background.
GroundGrid MakeGroundGrid(const ref::Camera& camera, int width, int height, uint32_t background);

// The grid's label in the bottom left corner of a frame.
void DrawGridLabel(Image& picture, const std::string& label);

}  // namespace preview

#endif
