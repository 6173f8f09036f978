// Variants of an effect side by side: the run as set, the same with other
// parameter values, and other effect files, each a column on the same
// events, camera and seed. The runs go one after another, each in a
// session of its own (HostClaim.h).
#ifndef PREVIEW_COMPARISON_H
#define PREVIEW_COMPARISON_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/preview/running/PreviewRun.h"

namespace preview {

// What to put beside the run as set.
struct ComparisonRequest {
    std::vector<std::string> variants;  // "name=value,name=value": values after the run's own
    std::vector<std::string> compared;  // effect files run with the same overrides
};

struct ComparisonColumn {
    std::string label;  // what differs from the first column
    PreviewSettings settings;
};

struct Comparison {
    std::vector<std::string> labels;  // one per column
    std::vector<Preview> runs;        // one per column, the run as set first
    uint32_t background = 0;          // 0xAARRGGBB, opaque: what a run that ended shows
};

// Index of the run with the most frames, the first of them on a tie.
size_t LongestRun(const Comparison& comparison);

// The assignments of one variant. A comma starts the next one only where a
// parameter name and '=' follow it, so a value may hold commas. Throws
// InputError naming the variant when a piece is not NAME=VALUE.
std::vector<std::string> SplitVariant(const std::string& text);

// The columns: the run as set, each variant in order, then each compared
// file. Compared files get their labels when they have run.
std::vector<ComparisonColumn> ComparisonColumns(const PreviewSettings& settings,
                                                const ComparisonRequest& request);

// Throws InputError naming the variant for a value the class refuses: an
// unknown parameter or a value that does not parse. Opens a PreviewSession
// of its own.
void CheckVariants(const PreviewSettings& settings, const ComparisonRequest& request);

// The time the longest of the columns ends at, ms (ExpectedEndMs of each
// column's class as configured). Opens a PreviewSession per column.
int LongestEndMs(const std::vector<ComparisonColumn>& columns);

// A compared run's label: its file's name and, read back from the class,
// the parameters whose text forms differ from the first run's.
std::string ComparedLabel(const std::string& effectPath, const Preview& first,
                          const Preview& compared);

// Checks everything, the frames' memory included, then runs every column.
// Progress runs over all of them. Throws InputError like RunPreview.
Comparison RunComparison(const PreviewSettings& settings, const ComparisonRequest& request,
                         const ProgressFunction& progress = nullptr);

}  // namespace preview

#endif
