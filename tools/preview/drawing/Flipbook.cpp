// Making a flipbook. The frames are drawn at the cell's size rather than
// shrunk from the preview's: sharp at any size, with coverage exact at
// every pixel instead of resampled, and cheaper than drawing big frames to
// throw most of their pixels away. The square shows the same height of the
// scene as the preview's frames (the same vertical field of view).
#include "tools/preview/drawing/Flipbook.h"

#include <math.h>
#include <stdio.h>

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "tools/preview/drawing/ContactSheet.h"

namespace preview {

void CheckFlipbookOptions(int cell, int frames) {
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 128 & 127 is 0,
    // while 96 & 95 is 64. The range tests come first and keep zero and negative sides away from
    // the bit test.
    if (cell < MIN_FLIPBOOK_CELL || cell > MAX_FLIPBOOK_CELL || (cell & (cell - 1)) != 0) {
        throw InputError(
            "flipbook cell " + std::to_string(cell) + " is not possible: a power of two from " +
            std::to_string(MIN_FLIPBOOK_CELL) + " to " + std::to_string(MAX_FLIPBOOK_CELL));
    }
    if (frames < 0) {
        throw InputError("flipbook frames " + std::to_string(frames) + " is negative");
    }
}

void FlipbookGrid(int count, int cell, int* rows, int* columns) {
    // A preview without frames still gets a 1 x 1 grid, which keeps the division for the rows off
    // zero.
    count = std::max(count, 1);
    // The smallest side whose square holds the count, with the rows then rounded up. Ten frames
    // give 4 columns and (10 + 3) / 4 = 3 rows, the last two cells staying empty.
    int across = (int)ceil(sqrt((double)count));
    while (across > 1 && (across - 1) * (across - 1) >= count) {
        --across;  // sqrt rounded up past a whole root
    }
    *columns = across;
    *rows = (count + across - 1) / across;
    // Widened before multiplying, so an oversized grid is refused rather than overflowing int. At
    // a cell of 2048, 4 columns make 8192 and pass; 5 make 10240 and throw.
    const long long width = (long long)*columns * cell;
    const long long height = (long long)*rows * cell;
    if (width > MAX_FLIPBOOK_SIDE || height > MAX_FLIPBOOK_SIDE) {
        throw InputError("the flipbook would be " + std::to_string(width) + "x" +
                         std::to_string(height) + " pixels, more than " +
                         std::to_string(MAX_FLIPBOOK_SIDE) +
                         " a side; lower --flipbook-cell or --flipbook-frames");
    }
}

Flipbook MakeFlipbook(const PreviewSettings& settings, const Preview& preview, int cell,
                      int frames) {
    CheckFlipbookOptions(cell, frames);
    const std::vector<size_t> shown = SheetFrames(preview.frames.size(), frames);
    Flipbook flipbook;
    flipbook.cell = cell;
    // Options and grid are both checked before the second run, so a flipbook that cannot be made
    // fails without drawing anything.
    FlipbookGrid((int)shown.size(), cell, &flipbook.rows, &flipbook.columns);

    PreviewSettings transparent = settings;
    transparent.width = cell;
    transparent.height = cell;
    transparent.transparent = true;
    const Preview again = RunPreview(transparent);
    // Same settings and seed give the same run; anything else is a fault here.
    bool same = again.frames.size() == preview.frames.size();
    // Times are compared, not pixels, since size and background differ between the runs. Starting
    // from the count test, `same` also keeps the loop from indexing past the shorter run.
    for (size_t i = 0; same && i < again.frames.size(); ++i) {
        same = again.frames[i].timeMs == preview.frames[i].timeMs;
    }
    if (!same) {
        throw std::runtime_error("the flipbook's run did not repeat the preview's frames");
    }

    // A fill of 0 is fully transparent, so cells after the last frame show nothing.
    flipbook.picture = Image(flipbook.columns * cell, flipbook.rows * cell, 0u);
    for (size_t i = 0; i < shown.size(); ++i) {
        const PreviewFrame& frame = again.frames[shown[i]];
        // Blit copies alpha as it is, where a blend would turn every pixel opaque. With 4 columns
        // of 128, frame 9 lands at (128, 256).
        Blit(flipbook.picture, frame.picture, (int)(i % (size_t)flipbook.columns) * cell,
             (int)(i / (size_t)flipbook.columns) * cell);
        flipbook.timesMs.push_back(frame.timeMs);
    }
    // Counts all the preview's frames, not just those shown, so fewer cells still play for the
    // same time: 60 frames of 50 ms total 3000 ms, and 12 cells then last 250 ms each.
    flipbook.totalMs = (int)preview.frames.size() * preview.frameMs;
    flipbook.frameMs = shown.empty() ? 0.0 : (double)flipbook.totalMs / (double)shown.size();
    return flipbook;
}

namespace {

// `text` as a JSON string, quotes included.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            // The cast matters where char is signed: bytes from 0x80 up would be negative there
            // and be escaped as control characters. With it, UTF-8 text passes through unchanged.
            quoted += c;
        } else if ((unsigned char)c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", (unsigned)(unsigned char)c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string FlipbookJson(const Flipbook& flipbook, const std::string& pictureName) {
    char frameMs[32];
    snprintf(frameMs, sizeof frameMs, "%.3f", flipbook.frameMs);
    std::string times = "[";
    for (size_t i = 0; i < flipbook.timesMs.size(); ++i) {
        times += (i > 0 ? ", " : "") + std::to_string(flipbook.timesMs[i]);
    }
    times += "]";
    // Each value is already JSON text, which the loop below writes out as it stands: strings must
    // go through Quoted, numbers and the array go in bare.
    const std::pair<const char*, std::string> fields[] = {
        {"image", Quoted(pictureName)},
        {"rows", std::to_string(flipbook.rows)},
        {"columns", std::to_string(flipbook.columns)},
        {"cell", std::to_string(flipbook.cell)},
        {"frames", std::to_string(flipbook.timesMs.size())},
        {"frame_ms", frameMs},
        {"total_ms", std::to_string(flipbook.totalMs)},
        {"times_ms", times},
        {"order", Quoted("rows from the top, each left to right")},
        {"alpha", Quoted("straight")},
    };
    std::string json = "{";
    for (const auto& field : fields) {
        // Only the opening brace is there before the first field, so the size test puts a comma
        // between fields and none after the last.
        json += std::string(json.size() > 1 ? ",\n" : "\n") + "  \"" + field.first +
                "\": " + field.second;
    }
    return json + "\n}\n";
}

std::string FlipbookJsonPath(const std::string& picturePath) {
    std::filesystem::path path = std::filesystem::u8path(picturePath);
    // The match is exact, so "a.PNG" becomes "a.PNG.json".
    if (path.extension() == ".png") {
        path.replace_extension(".json");
        return path.u8string();
    }
    return picturePath + ".json";
}

}  // namespace preview
