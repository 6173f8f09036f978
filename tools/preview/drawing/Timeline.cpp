// Timeline plot: the size lane (normalised to its largest value), the alpha
// lane (0 to 1) and a strip of the drawn colour, one above the other so no
// line hides another, over a time axis in ms with ticks at 1-2-5 steps.
#include "tools/preview/drawing/Timeline.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/preview/drawing/BitmapFont.h"

namespace preview {

namespace {

const uint32_t PANEL = 0xFF1C1C22;
const uint32_t GRID = 0xFF34343C;
const uint32_t LABEL = 0xFFB0B0B8;
const uint32_t SIZE_LINE = 0xFFFFD040;
const uint32_t ALPHA_LINE = 0xFF40C8FF;

std::string FormatNumber(float value) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", (double)value);
    return text;
}

// One lane: a band of rows over the plot's columns, a value 0..1 to a row.
struct Lane {
    int top;
    int height;

    int Bottom() const { return top + height - 1; }
    int Row(float fraction) const {
        fraction = isfinite(fraction) ? std::min(std::max(fraction, 0.0f), 1.0f) : 0.0f;
        return Bottom() - (int)lroundf(fraction * (float)(height - 1));
    }
};

// The columns of the time axis: 0 ms at `left`, `endMs` at the last column.
struct Plot {
    int left;
    int width;
    int endMs;

    int Column(int timeMs) const {
        return endMs > 0 ? left + (int)((long long)timeMs * (width - 1) / endMs) : left;
    }
};

// Lines between the samples of consecutive milliseconds, `thickness` rows deep.
template <typename Value>
void DrawCurve(Image& image, const std::vector<CurveSample>& samples, const Lane& lane,
               const Plot& plot, Value value, uint32_t argb, int thickness) {
    for (size_t i = 0; i < samples.size(); ++i) {
        const bool joined =
            i + 1 < samples.size() && samples[i + 1].timeMs == samples[i].timeMs + 1;
        const CurveSample& after = joined ? samples[i + 1] : samples[i];
        const int x0 = plot.Column(samples[i].timeMs);
        const int x1 = plot.Column(after.timeMs);
        const int y0 = lane.Row(value(samples[i]));
        const int y1 = lane.Row(value(after));
        for (int k = 0; k < thickness; ++k) {
            DrawLine(image, x0, std::min(y0 + k, lane.Bottom()), x1,
                     std::min(y1 + k, lane.Bottom()), argb);
        }
    }
}

}  // namespace

int TimeStep(int spanMs, int most) {
    most = std::max(most, 1);
    for (long long power = 1;; power *= 10) {
        for (int factor : {1, 2, 5}) {
            const long long step = factor * power;
            if (spanMs / step <= most || step >= spanMs) {
                return (int)step;
            }
        }
    }
}

namespace {

// The plot's rows from the top: legend, lanes, the colour strip (sprites),
// ticks and the time labels.
struct Rows {
    int margin, lineHeight, laneHeight, stripHeight, lanes, tick, height;
};

Rows MeasureRows(int width, int scale, bool sprite) {
    Rows rows;
    rows.margin = 4 * scale;
    rows.lineHeight = (GLYPH_HEIGHT + 3) * scale;
    rows.laneHeight = std::max(30 * scale, width / 10);
    rows.stripHeight = 6 * scale;
    rows.lanes = sprite ? 2 : 1;
    rows.tick = 2 * scale;
    rows.height = rows.margin + rows.lineHeight + rows.lanes * (rows.laneHeight + rows.margin) +
                  (sprite ? rows.stripHeight + rows.margin : 0) + rows.tick + rows.lineHeight +
                  rows.margin;
    return rows;
}

}  // namespace

int TimelineHeight(int width, int scale, bool sprite) {
    return MeasureRows(width, scale, sprite).height;
}

Image DrawTimeline(const Curves& curves, int width, int scale, int spanMs) {
    const std::vector<CurveSample>& samples = curves.samples;
    const bool sprite = !curves.model;
    const Rows rows = MeasureRows(width, scale, sprite);
    const int margin = rows.margin;
    const int lineHeight = rows.lineHeight;
    const int laneHeight = rows.laneHeight;
    const int stripHeight = rows.stripHeight;
    const int lanes = rows.lanes;
    const int tick = rows.tick;
    Image image(width, rows.height, PANEL);

    const int endMs = std::max(samples.empty() ? 0 : samples.back().timeMs, spanMs);
    float largest = 0.0f;
    for (const CurveSample& sample : samples) {
        if (isfinite(sample.size)) {
            largest = std::max(largest, sample.size);
        }
    }
    const std::string largestLabel = FormatNumber(largest);

    // Legend: the lanes' names in their lines' colours.
    int x = margin;
    DrawText(image, x, margin, sprite ? "SIZE" : "SCALE", SIZE_LINE, scale);
    x += TextWidth(sprite ? "SIZE " : "SCALE ", scale) + GLYPH_ADVANCE * scale;
    if (sprite) {
        DrawText(image, x, margin, "ALPHA", ALPHA_LINE, scale);
        x += TextWidth("ALPHA ", scale) + GLYPH_ADVANCE * scale;
        DrawText(image, x, margin, "COLOUR", LABEL, scale);
        x += TextWidth("COLOUR", scale);
    }
    // What the plot shows, as much of it as fits after the legend.
    for (const char* what : {"FIRST EXPLOSION, EVERY MS", "EVERY MS"}) {
        const int whatX = width - margin - TextWidth(what, scale);
        if (whatX >= x + 2 * GLYPH_ADVANCE * scale) {
            DrawText(image, whatX, margin, what, LABEL, scale);
            break;
        }
    }

    // The values' labels stand in a gutter left of the lanes.
    const int gutter = std::max({TextWidth(largestLabel, scale), TextWidth("0.5", scale),
                                 TextWidth("MS", scale)}) +
                       2 * scale;
    const Plot plot = {margin + gutter, width - 2 * margin - gutter, endMs};
    const int spanPixels = std::max(plot.width, 1);
    const int labelWidth =
        TextWidth(std::to_string(std::max(endMs, 1)), scale) + 4 * GLYPH_ADVANCE * scale;
    const int step = TimeStep(endMs, spanPixels / std::max(labelWidth, 1));

    std::vector<Lane> laneRows;
    int top = margin + lineHeight;
    for (int i = 0; i < lanes; ++i) {
        laneRows.push_back({top, laneHeight});
        top += laneHeight + margin;
    }
    const Lane strip = {top, stripHeight};
    const int axis = sprite ? strip.top + stripHeight + margin : top;

    // Grid: each lane's top, middle and bottom, and a line up from each tick.
    for (const Lane& lane : laneRows) {
        for (int row : {lane.top, (lane.top + lane.Bottom()) / 2, lane.Bottom()}) {
            FillRect(image, plot.left, row, plot.width, 1, GRID);
        }
    }
    for (long long t = 0; t <= endMs; t += step) {
        const int column = plot.Column((int)t);
        for (const Lane& lane : laneRows) {
            FillRect(image, column, lane.top, 1, lane.height, GRID);
        }
        FillRect(image, column, axis, 1, tick, LABEL);
        const std::string label = std::to_string(t);
        const int textWidth = TextWidth(label, scale);
        const int labelX =
            std::min(std::max(column - textWidth / 2, plot.left), width - margin - textWidth);
        DrawText(image, labelX, axis + tick + scale, label, LABEL, scale);
        if (endMs == 0) {
            break;
        }
    }
    FillRect(image, plot.left, axis, plot.width, 1, LABEL);
    DrawText(image, margin, axis + tick + scale, "MS", LABEL, scale);

    // Lane labels: the size lane from 0 to its largest value, alpha 0 to 1.
    const Lane& sizeLane = laneRows[0];
    DrawText(image, margin, sizeLane.top, largestLabel, SIZE_LINE, scale);
    DrawText(image, margin, sizeLane.Bottom() - GLYPH_HEIGHT * scale + 1, "0", SIZE_LINE, scale);
    if (sprite) {
        const Lane& alphaLane = laneRows[1];
        DrawText(image, margin, alphaLane.top, "1", ALPHA_LINE, scale);
        DrawText(image, margin, (alphaLane.top + alphaLane.Bottom() - GLYPH_HEIGHT * scale) / 2,
                 "0.5", ALPHA_LINE, scale);
        DrawText(image, margin, alphaLane.Bottom() - GLYPH_HEIGHT * scale + 1, "0", ALPHA_LINE,
                 scale);
    }

    if (samples.empty()) {
        DrawText(image, plot.left + margin, sizeLane.top + margin, "NOTHING DRAWN", LABEL, scale);
        return image;
    }
    DrawCurve(
        image, samples, sizeLane, plot,
        [largest](const CurveSample& s) { return largest > 0.0f ? s.size / largest : 0.0f; },
        SIZE_LINE, scale);
    if (sprite) {
        DrawCurve(
            image, samples, laneRows[1], plot, [](const CurveSample& s) { return s.alpha; },
            ALPHA_LINE, scale);
        // Each column of the strip shows the colour drawn at the millisecond
        // nearest its time, so a short change still shows where it falls.
        size_t next = 0;
        for (int column = 0; column < plot.width; ++column) {
            const long long timeMs =
                plot.width > 1
                    ? ((long long)column * endMs * 2 + (plot.width - 1)) / (2LL * (plot.width - 1))
                    : 0;
            while (next + 1 < samples.size() && samples[next + 1].timeMs <= timeMs) {
                ++next;
            }
            // Past the last drawn millisecond, on an axis shared with a longer run, nothing.
            if (samples[next].timeMs <= timeMs && timeMs <= samples.back().timeMs) {
                FillRect(image, plot.left + column, strip.top, 1, stripHeight,
                         samples[next].color | 0xFF000000u);
            }
        }
    }
    return image;
}

}  // namespace preview
