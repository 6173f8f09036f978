// The plot under the contact sheet: how the first explosion's drawn size,
// alpha and colour (sprites) or scale (models) run over its life, every
// millisecond, in lanes of their own over one time axis.
#ifndef PREVIEW_TIMELINE_H
#define PREVIEW_TIMELINE_H

#include "tools/preview/drawing/Curves.h"
#include "tools/preview/drawing/Image.h"

namespace preview {

// A plot `width` pixels wide from the entity's birth to its last drawn
// millisecond, or to `spanMs` when that is later (so plots one above the
// other share a time axis); labels at `scale` times the font's size.
Image DrawTimeline(const Curves& curves, int width, int scale, int spanMs = 0);
// The height of that plot: a sprite's, with its alpha lane and colour
// strip, or a model's.
int TimelineHeight(int width, int scale, bool sprite);

// The step between the time axis's ticks: 1, 2 or 5 times a power of ten
// ms, the smallest that puts no more than `most` ticks after 0 on `spanMs`.
int TimeStep(int spanMs, int most);

}  // namespace preview

#endif
