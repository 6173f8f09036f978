// Encoding the outputs of a preview.
#include "tools/preview/outputs/PreviewOutputs.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

#include "tools/hostkit/Files.h"
#include "tools/preview/drawing/ComparisonSheet.h"
#include "tools/preview/drawing/ContactSheet.h"
#include "tools/preview/outputs/FilePaths.h"
#include "tools/preview/formats/GifFile.h"
#include "tools/preview/formats/PngFile.h"
#include "tools/preview/formats/TraceFile.h"

namespace preview {

namespace {

// An encoder shows failure by returning no bytes, so emptiness is the test and `error` becomes the
// message thrown. One failed picture therefore ends Encode before it returns any set of files.
std::vector<uint8_t> Checked(std::vector<uint8_t> bytes, const std::string& error) {
    if (bytes.empty()) {
        throw std::runtime_error(error);
    }
    return bytes;
}

std::vector<uint8_t> Png(const Image& image) {
    std::string error;
    std::vector<uint8_t> bytes = EncodePng(image, &error);
    return Checked(std::move(bytes), error);
}

// The index is padded to at least four digits, never cut: 7 gives frame-0007.png and 12345 gives
// frame-12345.png. Encode and RemoveOldFrames both take their names from here, so what is written
// and what is kept cannot drift apart.
std::string FrameName(size_t index) {
    // With a 64-bit index of up to 20 digits the longest name is 6 + 20 + 4 characters and the
    // terminator, 31 bytes.
    char name[32];
    snprintf(name, sizeof name, "frame-%04zu.png", index);
    return name;
}

std::string FramePath(const std::string& folder, size_t index) {
    return (std::filesystem::u8path(folder) / FrameName(index)).u8string();
}

// "frame-" digits ".png": the names the frames folder keeps for this run's frames.
bool IsFrameName(const std::string& name) {
    const std::string head = "frame-";
    const std::string tail = ".png";
    // The name must be longer than head and tail together, which asks for at least one digit:
    // "frame-.png" has ten characters and is refused. It also keeps the subtraction below from
    // wrapping on short names.
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    // The number of digits is free, so frame-7.png counts as a frame name although FrameName would
    // write frame-0007.png.
    for (size_t i = head.size(); i < name.size() - tail.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

// True when `path` would be written or removed as a frame in `frames`.
bool NamedLikeAFrame(const std::string& path, const FileIdentity& frames) {
    std::filesystem::path name = std::filesystem::u8path(path);
    // The name is tested first, so the folder is looked up only for paths that could clash.
    if (!IsFrameName(name.filename().u8string())) {
        return false;
    }
    std::string folder = name.parent_path().u8string();
    // A bare file name has an empty parent, which means the current folder. The folders are
    // compared by identity and not by text, so another spelling of the frames folder still
    // matches.
    return SameFile(IdentifyFile(folder.empty() ? "." : folder), frames);
}

// Throws InputError when an output path is an input or the same file as an
// earlier output.
void CheckTargets(const std::vector<std::string>& paths, const std::vector<InputFile>& inputs) {
    // The inputs are identified once, ahead of the loop over the outputs. The pointers lead into
    // `inputs`, which must not change while they are in use; they are kept for the `what` of the
    // message.
    std::vector<std::pair<FileIdentity, const InputFile*>> read;
    for (const InputFile& input : inputs) {
        if (!input.path.empty()) {
            read.emplace_back(IdentifyFile(input.path), &input);
        }
    }
    // Two sets are needed: the resolved names catch two outputs aimed at one file that does not
    // exist yet, and the device and inode pairs catch an existing file reached by two names, such
    // as hard links.
    std::set<std::string> names;
    std::set<std::pair<dev_t, ino_t>> files;
    for (const std::string& path : paths) {
        // The standard output is no file and is passed over here, so a caller that must limit it
        // to one output has to count for itself, as CheckOutputOptions does.
        if (path == STANDARD_OUTPUT) {
            continue;
        }
        FileIdentity output = IdentifyFile(path);
        for (const auto& input : read) {
            if (SameFile(output, input.first)) {
                throw InputError("output " + path + " is " + input.second->what);
            }
        }
        bool fresh = names.insert(output.resolved).second;
        if (output.exists) {
            fresh = files.insert({output.device, output.inode}).second && fresh;
        }
        if (!fresh) {
            throw InputError("two outputs would be written to " + path);
        }
    }
}

// The files the options ask for: `timed` gives the frames' times.
OutputFiles Encode(const std::vector<PreviewFrame>& timed,
                   const std::vector<const Image*>& pictures, int frameMs,
                   const OutputOptions& options, const OutputRuns& runs,
                   const std::function<Image()>& sheet, const std::function<std::string()>& trace) {
    OutputFiles files;
    // The sheet and the trace come as functions, so they are drawn only when their path is set.
    // The sheet's function throws when its curves are missing, and must not run for a preview that
    // never asked for a sheet.
    if (!options.sheetPath.empty()) {
        files.Add(options.sheetPath, Png(sheet()));
    }
    std::vector<int> times;
    // Each picture takes the time of the frame at the same index, so `timed` must be at least as
    // long as `pictures`. A comparison passes its longest run for this reason.
    for (size_t i = 0; i < pictures.size(); ++i) {
        times.push_back(timed[i].timeMs);
    }
    if (!options.gifPath.empty()) {
        std::string error;
        GifOptions gifOptions;
        gifOptions.loop = options.loop;
        gifOptions.holdMs = options.holdMs;
        std::vector<uint8_t> gif = EncodeGif(pictures, times, frameMs, &error, gifOptions);
        files.Add(options.gifPath, Checked(std::move(gif), error));
    }
    if (!options.framesDir.empty()) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            files.Add(FramePath(options.framesDir, i), Png(*pictures[i]));
        }
    }
    if (!options.tracePath.empty()) {
        files.Add(options.tracePath, trace());
    }
    if (!options.flipbookPath.empty()) {
        // A cell of 0 marks a flipbook that RunForOutputs did not fill in. That is a mistake in
        // the order of calls, hence logic_error and not the runtime_error of a failed encoder.
        if (runs.flipbook.cell == 0) {
            throw std::logic_error("the flipbook was not made: RunForOutputs comes first");
        }
        std::string error;
        std::vector<uint8_t> png = EncodePngWithAlpha(runs.flipbook.picture, &error);
        files.Add(options.flipbookPath, Checked(std::move(png), error));
        // The JSON is given the picture's name without its folder, as the two lie side by side:
        // for out/fire.png it gets fire.png.
        const std::string name =
            std::filesystem::u8path(options.flipbookPath).filename().u8string();
        files.Add(FlipbookJsonPath(options.flipbookPath), FlipbookJson(runs.flipbook, name));
    }
    return files;
}

// Column k's curves; none sampled (a sheet asked for without its runs) is
// a fault of the caller.
const Curves& CurvesOf(const OutputRuns& runs, size_t k) {
    // A plain preview asks for column 0 alone and a comparison for one column per run, so curves
    // from the plain RunForOutputs are too few for a comparison of two or more.
    if (k >= runs.curves.size()) {
        throw std::logic_error("the timeline's curves were not sampled: RunForOutputs comes first");
    }
    return runs.curves[k];
}

}  // namespace

std::string DefaultOutputPath(const std::string& effectName, const std::string& extension) {
    return (std::filesystem::path("out") / std::filesystem::u8path(effectName + extension))
        .u8string();
}

void CheckOutputOptions(const OutputOptions& options, const std::vector<InputFile>& inputs) {
    if (options.cells < 0) {
        throw InputError("cells " + std::to_string(options.cells) + " is negative");
    }
    if (options.columns < 1) {
        throw InputError("columns " + std::to_string(options.columns) +
                         " is not possible: at least 1");
    }
    if (options.loop < 0 || options.loop > MAX_GIF_LOOP) {
        throw InputError("loop " + std::to_string(options.loop) +
                         " is not possible: it must be 0 to " + std::to_string(MAX_GIF_LOOP));
    }
    if (options.holdMs < 0 || options.holdMs > MAX_GIF_HOLD_MS) {
        throw InputError("hold " + std::to_string(options.holdMs) +
                         " ms is not possible: it must be 0 to " + std::to_string(MAX_GIF_HOLD_MS));
    }
    std::vector<std::string> paths;
    // Counted here because CheckTargets skips the standard output and would let two outputs share
    // it.
    int streamed = 0;
    for (const std::string* path : {&options.sheetPath, &options.gifPath, &options.tracePath}) {
        if (!path->empty()) {
            paths.push_back(*path);
            streamed += *path == STANDARD_OUTPUT ? 1 : 0;
        }
    }
    if (streamed > 1) {
        throw InputError("only one output can go to the standard output");
    }
    // Checked even when no flipbook is asked for, so a bad cell or frame count is refused either
    // way.
    CheckFlipbookOptions(options.flipbookCell, options.flipbookFrames);
    if (!options.flipbookPath.empty()) {
        if (options.flipbookPath == STANDARD_OUTPUT) {
            throw InputError(
                "the flipbook cannot go to the standard output: its JSON goes beside it");
        }
        paths.push_back(options.flipbookPath);
        // The JSON's path is derived, not given by the user, but it is written all the same and
        // must pass the same checks against inputs and other outputs.
        paths.push_back(FlipbookJsonPath(options.flipbookPath));
    }
    CheckTargets(paths, inputs);
    // What follows concerns the frames folder alone. Checks that hold for every run must stay
    // above this return.
    if (options.framesDir.empty()) {
        return;
    }
    // The number of frames is not known yet, so a path in this folder is refused for any
    // frame-like name, whatever its digits.
    const FileIdentity frames = IdentifyFile(options.framesDir);
    for (const std::string& path : paths) {
        if (path != STANDARD_OUTPUT && NamedLikeAFrame(path, frames)) {
            throw InputError("output " + path + " is named like a frame in " + options.framesDir);
        }
    }
    // Inputs are held to the same rule because RemoveOldFrames would delete such a file once its
    // number is outside the run.
    for (const InputFile& input : inputs) {
        if (!input.path.empty() && NamedLikeAFrame(input.path, frames)) {
            throw InputError(input.what + " " + input.path + " is named like a frame in " +
                             options.framesDir + ", where old frames are removed");
        }
    }
}

void CheckOutputFiles(const OutputFiles& files, const std::vector<InputFile>& inputs) {
    // This needs the finished set, with every frame's path in it, and so belongs between
    // EncodeOutputs and OutputFiles::Commit.
    CheckTargets(files.Paths(), inputs);
}

OutputRuns RunForOutputs(const PreviewSettings& settings, const Preview& preview,
                         const OutputOptions& options) {
    OutputRuns runs;
    // Only what `options` asks for is run. EncodeOutputs must get options that ask for no more
    // than these did, or it throws for the missing curves or flipbook.
    if (!options.sheetPath.empty()) {
        runs.curves.push_back(SampleCurves(settings));
    }
    if (!options.flipbookPath.empty()) {
        runs.flipbook =
            MakeFlipbook(settings, preview, options.flipbookCell, options.flipbookFrames);
    }
    return runs;
}

OutputRuns RunForOutputs(const PreviewSettings& settings, const ComparisonRequest& request,
                         const Comparison& comparison, const OutputOptions& options) {
    // The plain overload samples column 0 and makes the flipbook. The comparison must hold at
    // least one run, since the first is read here.
    OutputRuns runs = RunForOutputs(settings, comparison.runs.front(), options);
    if (!options.sheetPath.empty()) {
        const std::vector<ComparisonColumn> columns = ComparisonColumns(settings, request);
        // Starts at 1 because column 0 is already sampled. The curves must keep the order of the
        // columns, as CurvesOf finds them by index.
        for (size_t k = 1; k < columns.size(); ++k) {
            runs.curves.push_back(SampleCurves(columns[k].settings));
        }
    }
    return runs;
}

OutputFiles EncodeOutputs(const Preview& preview, const OutputOptions& options,
                          const OutputRuns& runs) {
    // No inputs are passed, so this covers the options and the outputs among themselves. Checking
    // against the inputs is left to a caller that has their list.
    CheckOutputOptions(options);
    // Ages are checked with or without a sheet: an age after the run is a mistake either way.
    std::vector<size_t> shown;
    for (int age : options.atMs) {
        shown.push_back(FrameAtAge(preview, age));
    }
    const std::vector<const Image*> pictures = FramesOf(preview.frames).pictures;
    return Encode(
        preview.frames, pictures, preview.frameMs, options, runs,
        [&]() {
            if (shown.empty()) {
                return DrawContactSheet(preview, CurvesOf(runs, 0), options.cells, options.columns);
            }
            // A single age gives the bare picture only without a GIF; with one, that age becomes a
            // sheet of one cell.
            return shown.size() == 1 && options.gifPath.empty()
                       ? preview.frames[shown[0]].picture
                       : DrawContactSheet(preview, CurvesOf(runs, 0), shown, options.columns);
        },
        [&]() { return FormatTrace(preview); });
}

OutputFiles EncodeOutputs(const Comparison& comparison, const OutputOptions& options,
                          const OutputRuns& runs) {
    CheckOutputOptions(options);
    // The ages pick rows of every column, by the longest run's frames.
    const Preview& longest = comparison.runs[LongestRun(comparison)];
    std::vector<size_t> shown;
    for (int age : options.atMs) {
        shown.push_back(FrameAtAge(longest, age));
    }
    // `sideBySide` owns the images that `pictures` points into, so it must stay unchanged until
    // Encode returns.
    const std::vector<Image> sideBySide = ComparisonFrames(comparison);
    std::vector<const Image*> pictures;
    for (const Image& picture : sideBySide) {
        pictures.push_back(&picture);
    }
    return Encode(
        longest.frames, pictures, comparison.runs.front().frameMs, options, runs,
        [&]() {
            std::vector<Curves> curves;
            // The comparison sheet takes the curves of all runs, and CurvesOf throws if one has
            // none.
            for (size_t k = 0; k < comparison.runs.size(); ++k) {
                curves.push_back(CurvesOf(runs, k));
            }
            return shown.empty() ? DrawComparisonSheet(comparison, curves, options.cells)
                                 : DrawComparisonSheet(comparison, curves, shown);
        },
        [&]() { return FormatTrace(comparison.runs); });
}

bool RemoveOldFrames(const std::string& folder, size_t written, std::string* error) {
    namespace fs = std::filesystem;
    // Names are compared as text. With `written` 3, frame-0000.png to frame-0002.png stay, while
    // frame-0003.png and frame-2.png go; with 0, every frame goes.
    std::set<std::string> kept;
    for (size_t i = 0; i < written; ++i) {
        kept.insert(FrameName(i));
    }
    // The list is finished before the first removal: changing a folder during the walk leaves open
    // what the iterator still shows, and a listing that fails must remove nothing.
    std::vector<std::string> old;
    std::error_code code;
    for (fs::directory_iterator entry(fs::u8path(folder), code), end; !code && entry != end;
         entry.increment(code)) {
        const std::string name = entry->path().filename().u8string();
        std::error_code ignored;
        // symlink_status looks at the link itself, so a link to a folder is removed as a link,
        // while a real folder with a frame's name stays.
        if (IsFrameName(name) && kept.count(name) == 0 &&
            !fs::is_directory(entry->symlink_status(ignored))) {
            old.push_back(entry->path().u8string());
        }
    }
    if (code) {
        *error = "cannot list " + folder + ": " + code.message();
        return false;
    }
    bool removed = true;
    for (const std::string& path : old) {
        // A file that is already gone counts as removed. After a failure the others are still
        // tried, and `error` keeps the first one.
        if (!hostkit::RemoveFile(path) && errno != ENOENT) {
            if (removed) {
                *error = "cannot remove " + path + ": " + strerror(errno);
            }
            removed = false;
        }
    }
    return removed;
}

}  // namespace preview
