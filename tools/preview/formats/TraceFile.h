// The drawing trace: every drawing call of every frame with its arguments,
// one CSV row each, so two versions of an effect can be compared with diff.
#ifndef PREVIEW_TRACE_FILE_H
#define PREVIEW_TRACE_FILE_H

#include <string>
#include <vector>

#include "tools/preview/running/PreviewRun.h"

namespace preview {

// Header row, then one row per call; floats as "%.9g" (they read back
// exactly), colours as 0xAARRGGBB, fields a call does not have left empty.
std::string FormatTrace(const Preview& preview);

// The traces of several runs in one table, each row led by a `variant`
// column with the index of its run.
std::string FormatTrace(const std::vector<Preview>& runs);

}  // namespace preview

#endif
