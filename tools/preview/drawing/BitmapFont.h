// A tiny built-in 5x7 pixel font for labels on the contact sheet: digits,
// capital letters (small ones are drawn as capitals) and a few signs.
#ifndef PREVIEW_BITMAP_FONT_H
#define PREVIEW_BITMAP_FONT_H

#include <stdint.h>

#include <string>

#include "tools/preview/drawing/Image.h"

namespace preview {

const int GLYPH_WIDTH = 5;
const int GLYPH_HEIGHT = 7;
const int GLYPH_ADVANCE = 6;  // glyph plus one column of space

// Draws `text` with its top left corner at (x, y), each font pixel a
// `scale` x `scale` block. Characters without a glyph are left blank.
void DrawText(Image& image, int x, int y, const std::string& text, uint32_t argb, int scale = 1);
// Width in pixels that DrawText covers, without the space after the last glyph.
int TextWidth(const std::string& text, int scale = 1);

}  // namespace preview

#endif
