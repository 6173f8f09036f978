// Turning a finished preview into its files: the contact sheet, the GIF,
// numbered frames and the drawing trace, all encoded before any is written,
// and the checks that no output overwrites an input or another output.
#ifndef PREVIEW_OUTPUTS_H
#define PREVIEW_OUTPUTS_H

#include <string>
#include <vector>

#include "tools/explode-preview/Comparison.h"
#include "tools/explode-preview/OutputFiles.h"
#include "tools/explode-preview/PreviewRun.h"

namespace preview {

// The sheet, GIF and trace may each go to STANDARD_OUTPUT, one of them at most.
struct OutputOptions {
    std::string sheetPath;  // contact sheet PNG; empty: none
    std::string gifPath;    // animated GIF; empty: none
    std::string framesDir;  // folder for frame-NNNN.png; empty: none
    std::string tracePath;  // drawing trace CSV; empty: none
    int cells = 16;         // frames on the contact sheet; 0: all
    int columns = 4;
    int loop = 0;    // GIF plays in all; 0: forever
    int holdMs = 0;  // the GIF's last frame shown this much longer
};

// A file the run reads, which no output may replace.
struct InputFile {
    std::string path;  // empty: none
    std::string what;  // "the effect file", for the message
};

// Default output path for an effect: out/<effect name><extension>.
std::string DefaultOutputPath(const std::string& effectName, const std::string& extension);

// Throws InputError for options that cannot work: negative cells, no
// columns, a loop count or hold out of range, two outputs on one file or on the standard output, an
// output that is one of `inputs`, and an output or input named like a frame in the frames folder
// (which holds this run's frames alone).
void CheckOutputOptions(const OutputOptions& options, const std::vector<InputFile>& inputs = {});

// Throws InputError when two of the files, frames included, are one file
// or one is an input: what the options cannot tell before the frames are
// known, such as a frame name that is a link to another file.
void CheckOutputFiles(const OutputFiles& files, const std::vector<InputFile>& inputs);

// Checks the options, then encodes; std::runtime_error when an encoder fails.
OutputFiles EncodeOutputs(const Preview& preview, const OutputOptions& options);
// The same for a comparison: its sheet, the GIF and the frames with the
// variants side by side, and the trace with a `variant` column.
OutputFiles EncodeOutputs(const Comparison& comparison, const OutputOptions& options);

// Removes from `folder` the files named like frames (frame-<digits>.png)
// other than the first `written` frames; nothing else there is touched.
// False with `error` set when one cannot be removed.
bool RemoveOldFrames(const std::string& folder, size_t written, std::string* error);

}  // namespace preview

#endif
