// Clipped fills, blends, copies and lines on an Image.
#include "tools/preview/drawing/Image.h"

#include <stdlib.h>

#include <algorithm>

namespace preview {

uint32_t Blend(uint32_t under, uint32_t over) {
    uint32_t alpha = over >> 24;
    uint32_t result = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t a = (under >> shift) & 0xFF;
        uint32_t b = (over >> shift) & 0xFF;
        // Adding 127 rounds to the nearest value instead of down. White at alpha 128 over black
        // gives (255 * 128 + 127) / 255 = 128; alpha 0 keeps the colour under it and 255 replaces
        // it exactly.
        result |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
    }
    return result;
}

namespace {

// Clips a rectangle to the image; false when nothing is left.
bool Clip(const Image& image, int* x, int* y, int* width, int* height) {
    int x0 = std::max(*x, 0);
    int y0 = std::max(*y, 0);
    // The right and bottom edges are exclusive. An x of -3 with width 10 becomes 0 with width 7; a
    // zero or negative size leaves nothing, and the caller's values are then untouched.
    int x1 = std::min(*x + *width, image.width);
    int y1 = std::min(*y + *height, image.height);
    if (x0 >= x1 || y0 >= y1) {
        return false;
    }
    *x = x0;
    *y = y0;
    *width = x1 - x0;
    *height = y1 - y0;
    return true;
}

}  // namespace

Image::Image(int width_, int height_, uint32_t fill)
    : width(width_), height(height_), pixels((size_t)width_ * (size_t)height_, fill) {}

void FillRect(Image& image, int x, int y, int width, int height, uint32_t argb) {
    if (!Clip(image, &x, &y, &width, &height)) {
        return;
    }
    for (int row = y; row < y + height; ++row) {
        uint32_t* line = &image.pixels[(size_t)row * (size_t)image.width];
        // Overwrites alpha as well, unlike BlendRect.
        std::fill(line + x, line + x + width, argb);
    }
}

void BlendRect(Image& image, int x, int y, int width, int height, uint32_t argb) {
    if (!Clip(image, &x, &y, &width, &height)) {
        return;
    }
    for (int row = y; row < y + height; ++row) {
        uint32_t* line = &image.pixels[(size_t)row * (size_t)image.width];
        for (int column = x; column < x + width; ++column) {
            line[column] = Blend(line[column], argb);
        }
    }
}

void Blit(Image& image, const Image& source, int x, int y) {
    // Clipped copies, because the original x and y are still needed: left - x and top - y are the
    // source columns and rows cut off. At x = -5, copying starts from source column 5.
    int left = x;
    int top = y;
    int width = source.width;
    int height = source.height;
    if (!Clip(image, &left, &top, &width, &height)) {
        return;
    }
    for (int row = 0; row < height; ++row) {
        const uint32_t* from =
            &source.pixels[(size_t)(top - y + row) * (size_t)source.width + (size_t)(left - x)];
        uint32_t* to = &image.pixels[(size_t)(top + row) * (size_t)image.width + (size_t)left];
        std::copy(from, from + width, to);
    }
}

void DrawLine(Image& image, int x0, int y0, int x1, int y1, uint32_t argb) {
    int dx = abs(x1 - x0);
    int dy = -abs(y1 - y0);
    int stepX = x0 < x1 ? 1 : -1;
    int stepY = y0 < y1 ? 1 : -1;
    // Integer error stepping, with dy held negative. From (0, 0) to (3, 1) the error starts at 2
    // and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    int error = dx + dy;
    for (;;) {
        // Tested for each pixel rather than by moving the ends, so a line partly outside keeps its
        // exact course inside.
        if (x0 >= 0 && y0 >= 0 && x0 < image.width && y0 < image.height) {
            image.pixels[(size_t)y0 * (size_t)image.width + (size_t)x0] = argb;
        }
        if (x0 == x1 && y0 == y1) {
            return;
        }
        // Taken once before either update, so both tests judge the same error; when both hold, the
        // step is diagonal.
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

}  // namespace preview
