// Timeline plot: one sample per frame in which the first event's entity
// drew; size (or a model's scale) normalised to its largest value, alpha
// over 0 to 255, and a strip of the drawn colour.
#include "tools/explode-preview/Timeline.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "tools/explode-preview/BitmapFont.h"

namespace preview {

namespace {

// Colours are 0xAARRGGBB; the leading FF makes each opaque.
const uint32_t PANEL = 0xFF1C1C22;
const uint32_t GRID = 0xFF34343C;
const uint32_t LABEL = 0xFFB0B0B8;
const uint32_t SIZE_LINE = 0xFFFFD040;
const uint32_t ALPHA_LINE = 0xFF40C8FF;

struct Sample {
    int timeMs;
    float size;      // sprite size, or a model's scale
    uint32_t color;  // sprites only
};

// The first event's entity is the one of index 0; a model's scale is the
// length of its first placement row.
std::vector<Sample> FirstEntitySamples(const Preview& preview, bool* model) {
    std::vector<Sample> samples;
    *model = false;
    for (const PreviewFrame& frame : preview.frames) {
        for (const DrawCall& draw : frame.draws) {
            // The entity number is the index of the event that made it, and -1 marks a draw
            // matched to none, so only the first event passes.
            if (draw.entity != 0) {
                continue;
            }
            Sample sample = {frame.timeMs, draw.size, draw.color};
            if (draw.kind == DrawCall::MODEL) {
                const float* row = draw.matrix;
                // Rotation keeps a row's length, so what remains is the scale: a row of (0, 2, 0)
                // gives 2 whichever way the model is turned.
                sample.size = sqrtf(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
                *model = true;
            }
            samples.push_back(sample);
            // One sample per frame, from the first matching draw. A frame without a match adds
            // none, so samples may be further apart than one frame.
            break;
        }
    }
    return samples;
}

std::string FormatNumber(float value) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", (double)value);
    return text;
}

}  // namespace

Image DrawTimeline(const Preview& preview, int width, int scale) {
    const int margin = 4 * scale;
    const int lineHeight = (GLYPH_HEIGHT + 3) * scale;
    // A sixth of the width, but not below 32 scaled pixels: at scale 2, width 600 gives 100, while
    // width 300 would give 50 and is raised to 64.
    const int plotHeight = std::max(32 * scale, width / 6);
    const int stripHeight = 6 * scale;
    const int height =
        margin + lineHeight + plotHeight + margin + stripHeight + margin + lineHeight;
    Image image(width, height, PANEL);

    bool model = false;
    std::vector<Sample> samples = FirstEntitySamples(preview, &model);
    // The axis ends at the last frame kept, even if the first entity stopped drawing earlier; its
    // curve then ends short of the right edge.
    const int endMs = preview.frames.empty() ? 0 : preview.frames.back().timeMs;
    float largest = 0.0f;
    for (const Sample& sample : samples) {
        // An infinite or NaN size must not become the maximum, or the finite sizes could not be
        // scaled against it.
        if (isfinite(sample.size)) {
            largest = std::max(largest, sample.size);
        }
    }

    // Legend: the lines' names in their colours, and the size at the top.
    int x = margin;
    int top = margin;
    DrawText(image, x, top, model ? "SCALE" : "SIZE", SIZE_LINE, scale);
    x += TextWidth(model ? "SCALE " : "SIZE ", scale) + GLYPH_ADVANCE * scale;
    if (!model) {
        DrawText(image, x, top, "ALPHA", ALPHA_LINE, scale);
        x += TextWidth("ALPHA ", scale) + GLYPH_ADVANCE * scale;
        DrawText(image, x, top, "COLOUR", LABEL, scale);
    }
    std::string topLabel = "MAX " + FormatNumber(largest);
    DrawText(image, width - margin - TextWidth(topLabel, scale), top, topLabel, LABEL, scale);

    const int plotLeft = margin;
    const int plotWidth = width - 2 * margin;
    const int plotTop = margin + lineHeight;
    const int plotBottom = plotTop + plotHeight - 1;
    FillRect(image, plotLeft, plotTop, plotWidth, 1, GRID);
    FillRect(image, plotLeft, plotBottom, plotWidth, 1, GRID);
    FillRect(image, plotLeft, (plotTop + plotBottom) / 2, plotWidth, 1, GRID);

    // Maps 0 to endMs onto the first to last plot column: with plotLeft 4 and plotWidth 592, 500
    // of 1000 ms lands on 4 + 295 = 299. A run whose only frame is at 0 ms stays at the left edge,
    // avoiding a division by zero.
    auto column = [&](int timeMs) {
        return endMs > 0 ? plotLeft + (int)((long long)timeMs * (plotWidth - 1) / endMs) : plotLeft;
    };
    // Image rows grow downwards, so the value is subtracted from the bottom: 0 lands on plotBottom
    // and 1 on plotTop. The clamp keeps lines inside the plot.
    auto row = [&](float fraction) {
        fraction = std::min(std::max(fraction, 0.0f), 1.0f);
        return plotBottom - (int)lroundf(fraction * (float)(plotHeight - 1));
    };
    const int stripTop = plotBottom + 1 + margin;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        int x0 = column(sample.timeMs);
        // Each strip cell reaches to the next sample, bridging frames without one; the last sample
        // has no successor and gets a single pixel.
        int x1 = i + 1 < samples.size() ? column(samples[i + 1].timeMs) : x0 + 1;
        if (!model) {
            // With more frames than columns, neighbours can share a column and x1 - x0 is 0, hence
            // the minimum of 1. Alpha is forced to opaque here because it has its own line.
            FillRect(image, x0, stripTop, std::max(x1 - x0, 1), stripHeight,
                     sample.color | 0xFF000000u);
        }
        if (i + 1 < samples.size()) {
            const Sample& after = samples[i + 1];
            // Sizes that are not finite, or a maximum of 0, are plotted on the bottom line, which
            // also avoids dividing by zero.
            float size0 = largest > 0.0f && isfinite(sample.size) ? sample.size / largest : 0.0f;
            float size1 = largest > 0.0f && isfinite(after.size) ? after.size / largest : 0.0f;
            DrawLine(image, x0, row(size0), x1, row(size1), SIZE_LINE);
            if (!model) {
                // The top byte is alpha: 0x80 gives 128 / 255, about half height.
                DrawLine(image, x0, row((float)(sample.color >> 24) / 255.0f), x1,
                         row((float)(after.color >> 24) / 255.0f), ALPHA_LINE);
            }
        }
    }

    // Time axis: the start and the end of the run.
    const int axisTop = stripTop + stripHeight + margin;
    DrawText(image, plotLeft, axisTop, "0", LABEL, scale);
    std::string end = std::to_string(endMs) + " MS";
    DrawText(image, width - margin - TextWidth(end, scale), axisTop, end, LABEL, scale);
    if (samples.empty()) {
        DrawText(image, plotLeft + margin, (plotTop + plotBottom) / 2 - GLYPH_HEIGHT * scale,
                 "NOTHING DRAWN", LABEL, scale);
    }
    return image;
}

}  // namespace preview
