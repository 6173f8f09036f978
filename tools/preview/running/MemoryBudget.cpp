// The memory estimate: each part at its largest (a PNG or GIF as if nothing
// compressed), so a run the estimate accepts does not run out.
#include "tools/preview/running/MemoryBudget.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "tools/preview/drawing/ContactSheet.h"
#include "tools/preview/drawing/Flipbook.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/hostkit/ShownText.h"

namespace preview {

namespace {

// Bytes of one pixel of a picture held in memory (0xAARRGGBB).
const uint64_t PIXEL = 4;
// A PNG being made holds the picture, its RGB rows and the file, which
// stored uncompressed is three bytes a pixel and one a row.
const uint64_t PNG_MAKING = PIXEL + 3 + 3;
const uint64_t PNG_KEPT = 3;
// A GIF's LZW codes grow to 12 bits, at most one a pixel.
const double GIF_PER_PIXEL = 1.5;
// A trace row of a model draw with every matrix element at full precision.
const uint64_t TRACE_ROW = 400;
// The renderer's band buffers: colour and depth, four rows a thread.
const uint64_t BAND_PIXEL = 20;
const uint64_t BAND_ROWS = 4;
// A background image fitted to the frame, and the renderer's unpacked copy
// of it (four floats a pixel).
const uint64_t BACKDROP_PIXEL = PIXEL + 16;

uint64_t Pixels(long long width, long long height) {
    return (uint64_t)std::max(width, 0LL) * (uint64_t)std::max(height, 0LL);
}

std::string Size(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

int ThreadCount(const PreviewSettings& settings) {
    if (settings.threads > 0) {
        return settings.threads;
    }
    return std::max(1, (int)std::thread::hardware_concurrency());
}

}  // namespace

std::vector<MemoryPart> EstimateMemory(const PreviewSettings& settings,
                                       const OutputOptions* outputs, const RunLength& length) {
    const int frameMs = std::max(length.frameMs, 1);
    // Frames from time 0 to the end, and the one after the last drawing
    // that the run sees before it drops it.
    const uint64_t frames = (uint64_t)(std::max(length.endMs, 0) / frameMs) + 2;
    const uint64_t frame = Pixels(settings.width, settings.height);
    const uint64_t draws = frames * (uint64_t)settings.events;
    const std::string frameLower = "lower the resolution, --fps or --length";

    std::vector<MemoryPart> parts;
    parts.push_back({"the " + std::to_string(frames) + " frames kept (" +
                         Size(settings.width, settings.height) + " each)",
                     frames * frame * PIXEL, frameLower});
    parts.push_back({"the drawing calls kept (" + std::to_string(draws) + ")",
                     draws * (uint64_t)sizeof(DrawCall), "lower --events, --fps or --length"});
    parts.push_back({"the renderer",
                     frame * PIXEL + (uint64_t)ThreadCount(settings) * BAND_ROWS *
                                         (uint64_t)settings.width * BAND_PIXEL,
                     "lower the resolution or --threads"});
    if (!settings.backgroundImage.empty() && !settings.transparent) {
        parts.push_back({"the background image (" + Size(settings.width, settings.height) + ")",
                         frame * BACKDROP_PIXEL, "lower the resolution"});
    }
    if (outputs == nullptr) {
        return parts;
    }
    if (!outputs->sheetPath.empty()) {
        const SheetLayout sheet = LayOutSheet((size_t)frames, outputs->cells, outputs->columns,
                                              settings.width, settings.height);
        // The timeline is drawn while the sheet is there, and gone before the PNG.
        const uint64_t drawing = Pixels(sheet.width, sheet.height) * PIXEL +
                                 Pixels(sheet.timelineWidth, sheet.timelineHeight) * PIXEL;
        const uint64_t making = Pixels(sheet.width, sheet.height) * PNG_MAKING + sheet.height;
        parts.push_back({"the contact sheet (" + Size(sheet.width, sheet.height) + ")",
                         std::max(drawing, making),
                         "lower --cells, --columns or the resolution (or give --no-sheet)"});
    }
    if (!outputs->gifPath.empty()) {
        parts.push_back({"the GIF", (uint64_t)ceil((double)(frames * frame) * GIF_PER_PIXEL),
                         frameLower + " (or give --no-gif)"});
    }
    if (!outputs->framesDir.empty()) {
        parts.push_back(
            {"the frame files",
             frames * (frame * PNG_KEPT + (uint64_t)settings.height) + frame * PNG_MAKING,
             frameLower + " (or leave out --frames)"});
    }
    if (!outputs->flipbookPath.empty()) {
        // Cells of the frames chosen, the picture at most MAX_FLIPBOOK_SIDE a
        // side; RGBA, so its PNG is made from four bytes a pixel and kept in four.
        const uint64_t cells = outputs->flipbookFrames > 0
                                   ? std::min(frames, (uint64_t)outputs->flipbookFrames)
                                   : frames;
        const uint64_t cell = Pixels(outputs->flipbookCell, outputs->flipbookCell);
        const uint64_t picture =
            std::min(cells * cell, Pixels(MAX_FLIPBOOK_SIDE, MAX_FLIPBOOK_SIDE));
        parts.push_back({"the flipbook", picture * (PIXEL + 4 + 4) + cells * cell * PIXEL,
                         "lower --flipbook-cell or --flipbook-frames"});
    }
    if (!outputs->tracePath.empty()) {
        parts.push_back({"the trace", draws * TRACE_ROW,
                         "lower --events, --fps or --length (or leave out --trace)"});
    }
    return parts;
}

void CheckMemory(const PreviewSettings& settings, const OutputOptions* outputs,
                 const RunLength& length) {
    const std::vector<MemoryPart> parts = EstimateMemory(settings, outputs, length);
    uint64_t total = 0;
    const MemoryPart* largest = &parts.front();
    for (const MemoryPart& part : parts) {
        total += part.bytes;
        largest = part.bytes > largest->bytes ? &part : largest;
    }
    if (total > settings.maxMemory) {
        throw InputError("this run would need up to " + FormatBytes(total) + ", more than the " +
                         FormatBytes(settings.maxMemory) +
                         " of --max-memory; the largest part is " + largest->what + " at " +
                         FormatBytes(largest->bytes) + ": " + largest->lower +
                         ", or raise --max-memory");
    }
}

uint64_t ParseMemorySize(const std::string& option, const std::string& text) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    double number = 0.0;
    std::from_chars_result result = std::from_chars(begin, end, number);
    std::string unit(result.ptr, end);
    for (const char* suffix : {"iB", "B"}) {
        const size_t length = std::char_traits<char>::length(suffix);
        if (unit.size() > length && unit.compare(unit.size() - length, length, suffix) == 0) {
            unit.resize(unit.size() - length);
            break;
        }
    }
    const std::string units = "KMGT";
    double scale = 1.0;
    if (unit.size() == 1 &&
        units.find((char)toupper((unsigned char)unit[0])) != std::string::npos) {
        scale = pow(1024.0, (double)(units.find((char)toupper((unsigned char)unit[0])) + 1));
    } else if (!unit.empty() && unit != "B") {
        result.ec = std::errc::invalid_argument;
    }
    const double bytes = number * scale;
    if (text.empty() || result.ec != std::errc() || !isfinite(bytes) || bytes < 1.0 ||
        bytes >= 18446744073709551615.0) {
        throw InputError(option + " " + hostkit::ShownText(text) +
                         ": expected a size such as 512M or 4G");
    }
    return (uint64_t)bytes;
}

std::string FormatMemorySize(uint64_t bytes) {
    const char* const units = "KMGT";
    int unit = 0;
    while (units[unit] != '\0' && bytes != 0 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + (unit == 0 ? "" : std::string(1, units[unit - 1]));
}

std::string FormatBytes(uint64_t bytes) {
    const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    double value = (double)bytes / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

}  // namespace preview
