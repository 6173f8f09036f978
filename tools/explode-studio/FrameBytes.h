// A frame's pixels as the page reads them: RGBA bytes, rows from the top,
// as they are or as one zlib stream (RFC 1950) at a fast level, which the
// page inflates itself: the picture is mostly a flat background, and the
// bytes it saves cost less to squeeze than to carry.
#ifndef STUDIO_FRAME_BYTES_H
#define STUDIO_FRAME_BYTES_H

#include <string>

#include "tools/preview/drawing/Image.h"

namespace studio {

// width × height × 4 bytes, each pixel R, G, B, A.
std::string RgbaBytes(const preview::Image& picture);
// RgbaBytes(picture) as a zlib stream; false (and `out` empty) when zlib fails.
bool DeflateRgba(const preview::Image& picture, std::string* out);

}  // namespace studio

#endif
