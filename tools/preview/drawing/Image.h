// A picture in memory, 0xAARRGGBB pixels in rows from the top, as the
// reference renderer hands them out, with the few drawing operations the
// contact sheet and its plot need. Everything clips to the picture.
#ifndef PREVIEW_IMAGE_H
#define PREVIEW_IMAGE_H

#include <stdint.h>

#include <vector>

namespace preview {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(int width, int height, uint32_t fill);
};

// `over` blended by its alpha over `under`, both 0xAARRGGBB; the result is opaque.
uint32_t Blend(uint32_t under, uint32_t over);
void FillRect(Image& image, int x, int y, int width, int height, uint32_t argb);
// Blends `argb` by its alpha over what is there; the result is opaque.
void BlendRect(Image& image, int x, int y, int width, int height, uint32_t argb);
// Copies `source` with its top left corner at (x, y).
void Blit(Image& image, const Image& source, int x, int y);
// A one-pixel line from (x0, y0) to (x1, y1), both ends included.
void DrawLine(Image& image, int x0, int y0, int x1, int y1, uint32_t argb);

}  // namespace preview

#endif
