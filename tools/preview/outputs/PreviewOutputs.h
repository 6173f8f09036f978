// Turning a finished preview into its files: the contact sheet, the GIF,
// numbered frames, the drawing trace and the flipbook, all encoded before
// any is written, and the checks that no output overwrites an input or
// another output.
#ifndef PREVIEW_OUTPUTS_H
#define PREVIEW_OUTPUTS_H

#include <string>
#include <vector>

#include "tools/preview/running/Comparison.h"
#include "tools/preview/drawing/Curves.h"
#include "tools/preview/drawing/Flipbook.h"
#include "tools/preview/outputs/OutputFiles.h"
#include "tools/preview/running/PreviewRun.h"

namespace preview {

// The sheet, GIF and trace may each go to STANDARD_OUTPUT, one of them at most.
struct OutputOptions {
    std::string sheetPath;  // contact sheet PNG; empty: none
    std::string gifPath;    // animated GIF; empty: none
    std::string framesDir;  // folder for frame-NNNN.png; empty: none
    std::string tracePath;  // drawing trace CSV; empty: none
    int cells = 16;         // frames on the contact sheet; 0: all
    int columns = 4;
    int loop = 0;                              // GIF plays in all; 0: forever
    int holdMs = 0;                            // the GIF's last frame shown this much longer
    std::string flipbookPath;                  // flipbook PNG, its JSON beside it; empty: none
    int flipbookCell = DEFAULT_FLIPBOOK_CELL;  // cell side in pixels, a power of two
    int flipbookFrames = 0;                    // frames in the flipbook; 0: all
    // Ages of the sheet's cells, ms, in place of `cells`; one age and no
    // GIF: the sheet is that frame's picture alone.
    std::vector<int> atMs;
};

// What the outputs need from runs of their own: the timelines' curves for
// a sheet, one per column of a comparison, and the transparent frames for
// a flipbook.
struct OutputRuns {
    std::vector<Curves> curves;
    Flipbook flipbook;
};

// A file the run reads, which no output may replace.
struct InputFile {
    std::string path;  // empty: none
    std::string what;  // "the effect file", for the message
};

// Default output path for an effect: out/<effect name><extension>.
std::string DefaultOutputPath(const std::string& effectName, const std::string& extension);

// Throws InputError for options that cannot work: negative cells, no
// columns, a loop count or hold out of range, a flipbook cell that is not
// a power of two in range or a flipbook on the standard output, two outputs
// on one file or on the standard output, an output that is one of
// `inputs`, and an output or input named like a frame in the frames folder
// (which holds this run's frames alone).
void CheckOutputOptions(const OutputOptions& options, const std::vector<InputFile>& inputs = {});

// Throws InputError when two of the files, frames included, are one file
// or one is an input: what the options cannot tell before the frames are
// known, such as a frame name that is a link to another file.
void CheckOutputFiles(const OutputFiles& files, const std::vector<InputFile>& inputs);

// The runs `options` need besides the preview's, made with the settings
// that made `preview`, each in a session of its own (HostClaim.h): call it
// after RunPreview; the preview is not touched. Throws InputError for a
// flipbook too big for its frames.
OutputRuns RunForOutputs(const PreviewSettings& settings, const Preview& preview,
                         const OutputOptions& options);
// The same for a comparison: the curves of every column, the flipbook of
// the run as set.
OutputRuns RunForOutputs(const PreviewSettings& settings, const ComparisonRequest& request,
                         const Comparison& comparison, const OutputOptions& options);

// Checks the options, then encodes; std::runtime_error when an encoder
// fails, InputError for an age after the run.
OutputFiles EncodeOutputs(const Preview& preview, const OutputOptions& options,
                          const OutputRuns& runs);
// The same for a comparison: its sheet, the GIF and the frames with the
// variants side by side, and the trace with a `variant` column.
OutputFiles EncodeOutputs(const Comparison& comparison, const OutputOptions& options,
                          const OutputRuns& runs);

// Removes from `folder` the files named like frames (frame-<digits>.png)
// other than the first `written` frames; nothing else there is touched.
// False with `error` set when one cannot be removed.
bool RemoveOldFrames(const std::string& folder, size_t written, std::string* error);

}  // namespace preview

#endif
