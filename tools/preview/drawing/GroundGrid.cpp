// Choosing and labelling the ground grid.
#include "tools/preview/drawing/GroundGrid.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "render/Camera.h"
#include "tools/preview/drawing/BitmapFont.h"

namespace preview {

namespace {

// About this many lines across the ground the picture shows at the target.
const float LINES_ACROSS = 8.0f;
// The grid reaches this many times the camera's distance around the target,
// at most MAX_LINES lines each way.
const float REACH = 2.5f;
const int MAX_LINES = 200;
const float LIGHTER = 0.22f;  // share of white mixed into the background
const uint32_t LABEL_BACK = 0xA0000000;
const uint32_t LABEL_TEXT = 0xFFF0F0F0;

uint32_t Lighter(uint32_t background) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float channel = (float)((background >> shift) & 0xFFu);
        const float mixed = channel + LIGHTER * (255.0f - channel);
        out |= (uint32_t)(mixed + 0.5f) << shift;
    }
    return out;
}

std::string FormatUnits(float spacing) {
    char text[48];
    snprintf(text, sizeof text, "grid %g units", (double)spacing);
    return text;
}

}  // namespace

float GridStep(float length) {
    const float power = powf(10.0f, floorf(log10f(length)));
    const float mantissa = length / power;
    // Each step a hair low, so that a length of exactly 2 or 5 picks it.
    const float step = mantissa >= 4.9999f ? 5.0f : mantissa >= 1.9999f ? 2.0f : 1.0f;
    return step * power;
}

GroundGrid MakeGroundGrid(const ref::Camera& camera, int width, int height, uint32_t background) {
    GroundGrid grid;
    const render::View view = render::MakeView(camera, width, height);
    float distance = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float d = camera.target[c] - camera.position[c];
        distance += d * d;
    }
    distance = sqrtf(distance);
    const float across = 2.0f * distance * view.centreX / view.focal;
    if (!(across > 0.0f) || !isfinite(across)) {
        return grid;
    }
    grid.spacing = GridStep(across / LINES_ACROSS);
    grid.label = FormatUnits(grid.spacing);
    const int half = std::min(MAX_LINES, (int)ceilf(REACH * distance / grid.spacing));
    // Lines through whole multiples of the spacing, so the origin is on one.
    const float centreX = roundf(camera.target[0] / grid.spacing) * grid.spacing;
    const float centreZ = roundf(camera.target[2] / grid.spacing) * grid.spacing;
    const float extent = (float)half * grid.spacing;
    const uint32_t color = Lighter(background);
    for (int i = -half; i <= half; ++i) {
        const float offset = (float)i * grid.spacing;
        ref::SceneLine alongZ = {{centreX + offset, 0.0f, centreZ - extent},
                                 {centreX + offset, 0.0f, centreZ + extent},
                                 color};
        ref::SceneLine alongX = {{centreX - extent, 0.0f, centreZ + offset},
                                 {centreX + extent, 0.0f, centreZ + offset},
                                 color};
        grid.lines.push_back(alongZ);
        grid.lines.push_back(alongX);
    }
    return grid;
}

void DrawGridLabel(Image& picture, const std::string& label) {
    const int scale = std::max(1, picture.width / 160);
    const int w = TextWidth(label, scale) + 4 * scale;
    const int h = (GLYPH_HEIGHT + 4) * scale;
    const int y = picture.height - h;
    BlendRect(picture, 0, y, w, h, LABEL_BACK);
    DrawText(picture, 2 * scale, y + 2 * scale, label, LABEL_TEXT, scale);
}

}  // namespace preview
