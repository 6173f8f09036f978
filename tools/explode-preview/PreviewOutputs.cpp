// Encoding the outputs of a preview.
#include "tools/explode-preview/PreviewOutputs.h"

#include <stdio.h>

#include <filesystem>
#include <set>
#include <stdexcept>

#include "tools/explode-preview/ContactSheet.h"
#include "tools/explode-preview/GifFile.h"
#include "tools/explode-preview/PngFile.h"
#include "tools/explode-preview/TraceFile.h"

namespace preview {

namespace {

// EncodePng reports failure with an empty vector; here that becomes an exception, so callers can
// pass the result straight on.
std::vector<uint8_t> Png(const Image& image) {
    std::string error;
    std::vector<uint8_t> bytes = EncodePng(image, &error);
    if (bytes.empty()) {
        throw std::runtime_error(error);
    }
    return bytes;
}

// Pads to four digits, so index 7 gives frame-0007.png; a longer index simply widens the name, and
// even 20 digits fit the buffer.
std::string FramePath(const std::string& folder, size_t index) {
    char name[32];
    snprintf(name, sizeof name, "frame-%04zu.png", index);
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::string DefaultOutputPath(const std::string& effectName, const std::string& extension) {
    return (std::filesystem::path("out") / (effectName + extension)).string();
}

void CheckOutputOptions(const OutputOptions& options) {
    if (options.cells < 0) {
        throw InputError("cells " + std::to_string(options.cells) + " is negative");
    }
    if (options.columns < 1) {
        throw InputError("columns " + std::to_string(options.columns) +
                         " is not possible: at least 1");
    }
    std::set<std::string> targets;
    for (const std::string* path : {&options.sheetPath, &options.gifPath, &options.tracePath}) {
        if (path->empty()) {
            continue;
        }
        // Compares spellings, not files: "./a.png" and "a.png" both become "a.png" and clash, but
        // the disk is not consulted, so links are not followed.
        std::string normal = std::filesystem::path(*path).lexically_normal().string();
        if (!targets.insert(normal).second) {
            throw InputError("two outputs would be written to " + *path);
        }
    }
    if (options.sheetPath.empty()) {
        throw InputError("no path for the contact sheet");
    }
}

// Holds every encoded file in memory and writes nothing; an exception from any step therefore
// leaves the disk untouched. The caller commits the returned set.
OutputFiles EncodeOutputs(const Preview& preview, const OutputOptions& options) {
    CheckOutputOptions(options);
    OutputFiles files;
    files.Add(options.sheetPath, Png(DrawContactSheet(preview, options.cells, options.columns)));
    // Pointers into preview.frames, valid while the caller's preview lives. Entry i of `pictures`
    // and of `times` describe the same frame, so both must be filled together.
    std::vector<const Image*> pictures;
    std::vector<int> times;
    for (const PreviewFrame& frame : preview.frames) {
        pictures.push_back(&frame.picture);
        times.push_back(frame.timeMs);
    }
    if (!options.gifPath.empty()) {
        std::string error;
        std::vector<uint8_t> gif = EncodeGif(pictures, times, preview.frameMs, &error);
        if (gif.empty()) {
            throw std::runtime_error(error);
        }
        files.Add(options.gifPath, std::move(gif));
    }
    if (!options.framesDir.empty()) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            // Numbered by position in the preview from 0, not by time.
            files.Add(FramePath(options.framesDir, i), Png(*pictures[i]));
        }
    }
    if (!options.tracePath.empty()) {
        files.Add(options.tracePath, FormatTrace(preview));
    }
    return files;
}

}  // namespace preview
