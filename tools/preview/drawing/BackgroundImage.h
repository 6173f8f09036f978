// A picture from a PNG file behind a run's effect in place of the flat
// background colour: decoded once, scaled to the frame and laid over the
// colour, so the renderer clears each band from it and everything blends
// over it exactly as over the colour.
#ifndef PREVIEW_BACKGROUND_IMAGE_H
#define PREVIEW_BACKGROUND_IMAGE_H

#include <stdint.h>

#include <string>

#include "tools/preview/drawing/Image.h"

namespace preview {

// Largest picture decoded, in pixels: 4096 x 4096 holds any frame size a
// run is likely to ask for, at 64 MiB while it is scaled.
const uint64_t MAX_BACKGROUND_PIXELS = (uint64_t)4096 * 4096;

// Largest background file read through an installed file reader
// (hostkit/FileReader.h): its pixels at the largest size, uncompressed.
const size_t MAX_BACKGROUND_FILE_BYTES = (size_t)MAX_BACKGROUND_PIXELS * 4 + (1 << 20);

// A PNG of any colour type and depth as 8-bit straight 0xAARRGGBB pixels.
// InputError naming `name` when it does not decode or has more than
// MAX_BACKGROUND_PIXELS pixels.
Image DecodePngPicture(const std::string& bytes, const std::string& name);
// The same for a file; InputError when it cannot be read.
Image ReadPngPicture(const std::string& path);

// `picture` scaled to width x height, each pixel the picture's pixel under
// its centre (nearest: no blur, the same bytes everywhere), its alpha
// composited over `background` (0xAARRGGBB, taken as opaque), so opaque.
Image FitBackground(const Image& picture, int width, int height, uint32_t background);

}  // namespace preview

#endif
