// The contact sheet: a grid of frames, each labelled with its time in ms,
// and the timeline plot of the first explosion's curves under it.
#ifndef PREVIEW_CONTACT_SHEET_H
#define PREVIEW_CONTACT_SHEET_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tools/preview/drawing/Curves.h"
#include "tools/preview/drawing/Image.h"
#include "tools/preview/running/PreviewRun.h"

namespace preview {

const uint32_t SHEET_BACKGROUND = 0xFF0A0A0C;
const uint32_t SHEET_TEXT = 0xFFF0F0F0;

// The frames a sheet of `cells` shows: every frame when there are no more,
// else `cells` spread evenly from the first frame to the last. 0 cells: all.
std::vector<size_t> SheetFrames(size_t frameCount, int cells);

// Label scale for cells `cellWidth` pixels wide: readable small and large.
int SheetLabelScale(int cellWidth);

// One cell at (x, y): the picture with its time in its top left corner.
void DrawSheetCell(Image& sheet, const Image& picture, int timeMs, int x, int y, int scale);

// Where a sheet's parts go, from the frame count and size alone, so its
// size is known before any frame is drawn; the timeline's height is a
// sprite's, the taller.
struct SheetLayout {
    int count = 0;  // cells shown
    int columns = 1;
    int scale = 1;  // of labels, gaps and the timeline's text
    int gap = 2;
    int gridWidth = 0;
    int gridHeight = 0;
    int timelineWidth = 0;
    int timelineHeight = 0;
    int width = 0;  // the whole sheet
    int height = 0;
};

SheetLayout LayOutSheet(size_t frameCount, int cells, int columns, int cellWidth, int cellHeight);

// `curves` from SampleCurves with the preview's settings.
Image DrawContactSheet(const Preview& preview, const Curves& curves, int cells, int columns);
// The sheet of the frames `shown` (indices into the preview's frames), in that order.
Image DrawContactSheet(const Preview& preview, const Curves& curves,
                       const std::vector<size_t>& shown, int columns);

}  // namespace preview

#endif
