// Turning a finished preview into its files: the contact sheet, the GIF,
// numbered frames and the drawing trace, all encoded before any is written.
#ifndef PREVIEW_OUTPUTS_H
#define PREVIEW_OUTPUTS_H

#include <string>

#include "tools/explode-preview/OutputFiles.h"
#include "tools/explode-preview/PreviewRun.h"

namespace preview {

struct OutputOptions {
    std::string sheetPath;  // contact sheet PNG
    std::string gifPath;    // animated GIF; empty: none
    std::string framesDir;  // folder for frame-NNNN.png; empty: none
    std::string tracePath;  // drawing trace CSV; empty: none
    int cells = 16;         // frames on the contact sheet; 0: all
    int columns = 4;
};

// Default output path for an effect: out/<effect name><extension>.
std::string DefaultOutputPath(const std::string& effectName, const std::string& extension);

// Throws InputError for options that cannot work: no sheet path, two
// outputs on one path, negative cells, no columns.
void CheckOutputOptions(const OutputOptions& options);

// Checks the options, then encodes; std::runtime_error when an encoder fails.
OutputFiles EncodeOutputs(const Preview& preview, const OutputOptions& options);

}  // namespace preview

#endif
