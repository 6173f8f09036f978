// Laying out the contact sheet: cells in rows of `columns`, a thin gap
// between them, the time in the top left corner of each cell.
#include "tools/preview/drawing/ContactSheet.h"

#include <stdint.h>

#include <algorithm>
#include <string>

#include "tools/preview/drawing/BitmapFont.h"
#include "tools/preview/drawing/Timeline.h"

namespace preview {

namespace {

const uint32_t LABEL_BACK = 0xA0000000;

}  // namespace

int SheetLabelScale(int cellWidth) {
    return std::max(1, cellWidth / 160);
}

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
    for (int i = 0; i < cells; ++i) {
        // Rounded to the nearest frame, in integers so every machine agrees.
        size_t twice = 2 * (size_t)i * (frameCount - 1) / (size_t)(cells - 1);
        chosen.push_back((twice + 1) / 2);
    }
    return chosen;
}

SheetLayout LayOutSheet(size_t frameCount, int cells, int columns, int cellWidth, int cellHeight) {
    SheetLayout layout;
    layout.count = (int)(cells <= 0 ? frameCount : std::min(frameCount, (size_t)cells));
    layout.scale = SheetLabelScale(cellWidth);
    layout.gap = 2 * layout.scale;
    layout.columns = std::max(1, std::min(columns, layout.count));
    const int rows = (layout.count + layout.columns - 1) / layout.columns;
    // In 64 bits, so a layout too large to draw is still measured right.
    auto side = [&layout](long long cellsAcross, int cell) {
        long long length = layout.gap + cellsAcross * ((long long)cell + layout.gap);
        return (int)std::min(length, (long long)INT32_MAX);
    };
    layout.gridWidth = side(layout.columns, cellWidth);
    layout.gridHeight = side(rows, cellHeight);
    // The plot keeps room for its labels under a narrow grid.
    layout.timelineWidth = std::max(layout.gridWidth - 2 * layout.gap, 120 * layout.scale);
    layout.timelineHeight = TimelineHeight(layout.timelineWidth, layout.scale, true);
    layout.width = std::max(layout.gridWidth, layout.timelineWidth + 2 * layout.gap);
    layout.height = layout.gridHeight + layout.timelineHeight + layout.gap;
    return layout;
}

Image DrawContactSheet(const Preview& preview, const Curves& curves, int cells, int columns) {
    return DrawContactSheet(preview, curves, SheetFrames(preview.frames.size(), cells), columns);
}

Image DrawContactSheet(const Preview& preview, const Curves& curves,
                       const std::vector<size_t>& shown, int columns) {
    const Image& first = preview.frames.front().picture;
    const int cellWidth = first.width;
    const int cellHeight = first.height;
    const SheetLayout layout = LayOutSheet(shown.size(), 0, columns, cellWidth, cellHeight);
    const int scale = layout.scale;
    const int gap = layout.gap;
    const int count = layout.count;
    columns = layout.columns;
    const int gridHeight = layout.gridHeight;

    Image timeline = DrawTimeline(curves, layout.timelineWidth, scale);
    // A model's timeline is the shorter: the sheet ends under it.
    Image sheet(layout.width, gridHeight + timeline.height + gap, SHEET_BACKGROUND);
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
