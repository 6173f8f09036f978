// Laying out the comparison sheet: a label band, then the cells in one
// column per variant, a thin gap between them, then the timelines, each
// under its variant's label.
#include "tools/preview/drawing/ComparisonSheet.h"

#include <algorithm>
#include <stdexcept>

#include "tools/preview/drawing/BitmapFont.h"
#include "tools/preview/drawing/ContactSheet.h"
#include "tools/preview/drawing/Timeline.h"

namespace preview {

namespace {

// Column k's picture at frame `index`, or the background once its run ended.
const Image& PictureAt(const Comparison& comparison, size_t k, size_t index, const Image& ended) {
    // Runs may differ in length, so an index past this run's end is expected and not an error.
    const std::vector<PreviewFrame>& frames = comparison.runs[k].frames;
    return index < frames.size() ? frames[index].picture : ended;
}

}  // namespace

// Drops characters from the end until the rest fits together with the dots. If nothing fits beside
// them, the result is the dots alone, whatever their width.
std::string FitLabel(const std::string& text, int width, int scale) {
    if (TextWidth(text, scale) <= width) {
        return text;
    }
    const std::string dots = "...";
    std::string cut = text;
    while (!cut.empty() && TextWidth(cut + dots, scale) > width) {
        cut.pop_back();
    }
    // Keeps the dots off a separator: a cut that leaves "A, " gives "A..." and not "A, ...".
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == ',')) {
        cut.pop_back();
    }
    return cut + dots;
}

Image DrawComparisonSheet(const Comparison& comparison, const std::vector<Curves>& curves,
                          int cells) {
    // The rows are picked from the longest run because its frames cover every index a shorter run
    // has.
    return DrawComparisonSheet(
        comparison, curves,
        SheetFrames(comparison.runs[LongestRun(comparison)].frames.size(), cells));
}

Image DrawComparisonSheet(const Comparison& comparison, const std::vector<Curves>& curves,
                          const std::vector<size_t>& shown) {
    // Curves, runs and labels are matched by position alone, so a differing count would leave a
    // column without its timeline or index past the labels.
    if (curves.size() != comparison.runs.size()) {
        throw std::logic_error("a comparison sheet needs the curves of every column");
    }
    const std::vector<PreviewFrame>& longest = comparison.runs[LongestRun(comparison)].frames;
    // Needs at least one run, and a frame in the first. That frame's size sets the cell size for
    // every column.
    const Image& first = comparison.runs.front().frames.front().picture;
    const int cellWidth = first.width;
    const int cellHeight = first.height;
    const Image ended(cellWidth, cellHeight, comparison.background);
    const int scale = SheetLabelScale(cellWidth);
    const int gap = 2 * scale;
    // Seven font rows plus two above and two below, all scaled; the labels are drawn 2 * scale
    // down to sit in the middle.
    const int labelHeight = (GLYPH_HEIGHT + 4) * scale;
    const int columns = (int)comparison.runs.size();
    // A gap stands before the first column and after each one: three cells 160 wide at scale 1
    // give 2 + 3 * 162 = 488.
    const int gridWidth = gap + columns * (cellWidth + gap);
    const int gridTop = gap + labelHeight;
    const int gridHeight = gridTop + (int)shown.size() * (cellHeight + gap);

    // A narrow grid does not squeeze the plots: one cell 64 wide makes a grid of 68, yet the
    // timeline gets 120 and the sheet widens to 124.
    const int timelineWidth = std::max(gridWidth - 2 * gap, 120 * scale);
    // One time axis for all, so their lengths compare at a glance.
    int spanMs = 0;
    for (const Curves& column : curves) {
        // The last sample's time stands for the column's length, so samples must be in time order;
        // a column without samples counts as 0.
        spanMs = std::max(spanMs, column.samples.empty() ? 0 : column.samples.back().timeMs);
    }
    std::vector<Image> timelines;
    for (const Curves& column : curves) {
        timelines.push_back(DrawTimeline(column, timelineWidth, scale, spanMs));
    }
    int height = gridHeight;
    for (const Image& timeline : timelines) {
        // The drawing loop at the end advances y by this same sum, so the two must change together
        // or timelines run off the sheet.
        height += labelHeight + timeline.height + gap;
    }
    Image sheet(std::max(gridWidth, timelineWidth + 2 * gap), height, SHEET_BACKGROUND);
    for (int k = 0; k < columns; ++k) {
        const int x = gap + k * (cellWidth + gap);
        DrawText(sheet, x + scale, gap + 2 * scale,
                 FitLabel(comparison.labels[(size_t)k], cellWidth - 2 * scale, scale), SHEET_TEXT,
                 scale);
        for (size_t row = 0; row < shown.size(); ++row) {
            // The time label comes from the longest run, so a column that has ended still shows
            // the row's age over the plain background. Each entry of shown must be a valid index
            // into that run, as it is not checked here.
            DrawSheetCell(sheet, PictureAt(comparison, (size_t)k, shown[row], ended),
                          longest[shown[row]].timeMs, x, gridTop + (int)row * (cellHeight + gap),
                          scale);
        }
    }
    int y = gridHeight;
    for (size_t k = 0; k < timelines.size(); ++k) {
        DrawText(sheet, gap + scale, y + 2 * scale,
                 FitLabel(comparison.labels[k], timelineWidth - 2 * scale, scale), SHEET_TEXT,
                 scale);
        Blit(sheet, timelines[k], gap, y + labelHeight);
        y += labelHeight + timelines[k].height + gap;
    }
    return sheet;
}

std::vector<Image> ComparisonFrames(const Comparison& comparison) {
    const size_t count = comparison.runs[LongestRun(comparison)].frames.size();
    const Image& first = comparison.runs.front().frames.front().picture;
    // PictureAt returns this by reference for runs that have ended, so it is built once and
    // outlives the loop.
    const Image ended(first.width, first.height, comparison.background);
    std::vector<Image> frames;
    frames.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        // The width assumes every run's pictures are as wide as the first's; column k starts at k
        // * first.width.
        Image frame(first.width * (int)comparison.runs.size(), first.height, comparison.background);
        for (size_t k = 0; k < comparison.runs.size(); ++k) {
            Blit(frame, PictureAt(comparison, k, index, ended), (int)k * first.width, 0);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace preview
