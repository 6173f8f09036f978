// The plot under the contact sheet: how the first explosion's drawn size,
// alpha and colour (sprites) or scale (models) run over its life.
#ifndef PREVIEW_TIMELINE_H
#define PREVIEW_TIMELINE_H

#include "tools/explode-preview/Image.h"
#include "tools/explode-preview/PreviewRun.h"

namespace preview {

// A plot `width` pixels wide over the preview's whole time.
Image DrawTimeline(const Preview& preview, int width, int scale);

}  // namespace preview

#endif
