// How much memory a preview run will hold at most, worked out from the run's
// settings and outputs before anything large is made, and the budget it must
// fit: a run that would not fit is refused up front, naming its largest part
// and what to lower, instead of failing for want of memory halfway through.
#ifndef PREVIEW_MEMORY_BUDGET_H
#define PREVIEW_MEMORY_BUDGET_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/preview/outputs/PreviewOutputs.h"
#include "tools/preview/running/PreviewSettings.h"

namespace preview {

// One thing the run holds: the frames kept, the contact sheet, the GIF, ...
struct MemoryPart {
    std::string what;   // "the contact sheet (1034 x 1260 pixels)"
    uint64_t bytes;     // at most
    std::string lower;  // what makes it smaller: "lower --cells, --columns or ..."
};

// The run's length as the estimate counts it.
struct RunLength {
    int frameMs = 0;  // one frame's time
    int endMs = 0;    // the last frame's time at most
};

// The parts a run of `length` holds, all at once at the worst. `outputs`
// null: the frames and the renderer alone. Further outputs add their parts here.
std::vector<MemoryPart> EstimateMemory(const PreviewSettings& settings,
                                       const OutputOptions* outputs, const RunLength& length);

// Throws InputError when the parts add up to more than settings.maxMemory.
void CheckMemory(const PreviewSettings& settings, const OutputOptions* outputs,
                 const RunLength& length);

// "512M", "4G", "1.5G", "65536" (bytes), with K, M, G or T in powers of 1024
// and an optional "iB" or "B"; throws InputError naming `option` otherwise.
uint64_t ParseMemorySize(const std::string& option, const std::string& text);

// The same form written: "2G", "512M", the largest unit that holds
// `bytes` whole.
std::string FormatMemorySize(uint64_t bytes);

// "1.5 GiB", "300 MiB", "12 KiB", "100 bytes".
std::string FormatBytes(uint64_t bytes);

}  // namespace preview

#endif
