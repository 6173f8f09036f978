// The contact sheet: a grid of frames, each labelled with its time in ms,
// and the timeline plot of the first explosion under it.
#ifndef PREVIEW_CONTACT_SHEET_H
#define PREVIEW_CONTACT_SHEET_H

#include <stddef.h>

#include <vector>

#include "tools/explode-preview/Image.h"
#include "tools/explode-preview/PreviewRun.h"

namespace preview {

// The frames a sheet of `cells` shows: every frame when there are no more,
// else `cells` spread evenly from the first frame to the last. 0 cells: all.
std::vector<size_t> SheetFrames(size_t frameCount, int cells);

Image DrawContactSheet(const Preview& preview, int cells, int columns);

}  // namespace preview

#endif
