// Laying out the contact sheet: cells in rows of `columns`, a thin gap
// between them, the time in the top left corner of each cell.
#include "tools/explode-preview/ContactSheet.h"

#include <algorithm>
#include <string>

#include "tools/explode-preview/BitmapFont.h"
#include "tools/explode-preview/Timeline.h"

namespace preview {

namespace {

// Lays out a contact sheet as one image, with labelled cells row by row from the left and the
// timeline plot below the grid. The cell size comes from the first frame and the text scale from
// the cell width, and every gap and margin follows that scale. Frame indices are chosen first,
// then the sheet is sized to fit, then the cells and the plot are copied in. Drawing needs at
// least one frame in the preview.
const uint32_t LABEL_BACK = 0xA0000000;

}  // namespace

int SheetLabelScale(int cellWidth) {
    return std::max(1, cellWidth / 160);
}

// The picture goes down first, then the blended strip, then the text, because each step covers the
// one before. The strip is 4 * scale larger than the text both ways, which leaves a margin of 2 *
// scale on each side.
void DrawSheetCell(Image& sheet, const Image& picture, int timeMs, int x, int y, int scale) {
    Blit(sheet, picture, x, y);
    std::string label = std::to_string(timeMs) + " MS";
    BlendRect(sheet, x, y, TextWidth(label, scale) + 4 * scale, (GLYPH_HEIGHT + 4) * scale,
              LABEL_BACK);
    DrawText(sheet, x + 2 * scale, y + 2 * scale, label, SHEET_TEXT, scale);
}

std::vector<size_t> SheetFrames(size_t frameCount, int cells) {
    std::vector<size_t> chosen;
    if (cells <= 0 || frameCount <= (size_t)cells) {
        for (size_t i = 0; i < frameCount; ++i) {
            chosen.push_back(i);
        }
        return chosen;
    }
    if (cells == 1) {
        chosen.push_back(0);
        return chosen;
    }
    // The first and last frames are always hit, and halves round up. With 6 frames and 3 cells,
    // the middle cell computes 2 * 1 * 5 / 2 = 5, then (5 + 1) / 2 = 3, giving frames 0, 3 and 5.
    for (int i = 0; i < cells; ++i) {
        // Rounded to the nearest frame, in integers so every machine agrees.
        size_t twice = 2 * (size_t)i * (frameCount - 1) / (size_t)(cells - 1);
        chosen.push_back((twice + 1) / 2);
    }
    return chosen;
}

Image DrawContactSheet(const Preview& preview, const Curves& curves, int cells, int columns) {
    return DrawContactSheet(preview, curves, SheetFrames(preview.frames.size(), cells), columns);
}

Image DrawContactSheet(const Preview& preview, const Curves& curves,
                       const std::vector<size_t>& shown, int columns) {
    const Image& first = preview.frames.front().picture;
    const int cellWidth = first.width;
    const int cellHeight = first.height;
    const int scale = SheetLabelScale(cellWidth);
    const int gap = 2 * scale;
    const int count = (int)shown.size();
    // Clamping to at least one column keeps the division below valid even when nothing is shown.
    // Rows round up: 12 frames in 5 columns take (12 + 4) / 5 = 3 rows.
    columns = std::max(1, std::min(columns, count));
    const int rows = (count + columns - 1) / columns;
    const int gridWidth = gap + columns * (cellWidth + gap);
    const int gridHeight = gap + rows * (cellHeight + gap);

    // The plot keeps room for its labels under a narrow grid.
    Image timeline = DrawTimeline(curves, std::max(gridWidth - 2 * gap, 120 * scale), scale);
    // The sheet takes the wider of grid and plot, so a plot wider than a single narrow column is
    // not cut off.
    Image sheet(std::max(gridWidth, timeline.width + 2 * gap), gridHeight + timeline.height + gap,
                SHEET_BACKGROUND);
    for (int i = 0; i < count; ++i) {
        const PreviewFrame& frame = preview.frames[shown[(size_t)i]];
        int x = gap + (i % columns) * (cellWidth + gap);
        int y = gap + (i / columns) * (cellHeight + gap);
        DrawSheetCell(sheet, frame.picture, frame.timeMs, x, y, scale);
    }
    Blit(sheet, timeline, gap, gridHeight);
    return sheet;
}

}  // namespace preview
