// The pictures of a comparison: a sheet with one column per variant under
// its label, rows at the same ages for all and a timeline per variant, and
// the frames of the GIF with the variants side by side.
#ifndef PREVIEW_COMPARISON_SHEET_H
#define PREVIEW_COMPARISON_SHEET_H

#include <string>
#include <vector>

#include "tools/preview/running/Comparison.h"
#include "tools/preview/drawing/Curves.h"
#include "tools/preview/drawing/Image.h"

namespace preview {

// `text` as it fits in `width` pixels at `scale`: whole, or cut with "..." at its end.
std::string FitLabel(const std::string& text, int width, int scale);

// Rows at the ages SheetFrames picks from the longest run's frames; a
// variant whose run ended shows the background there. `curves` gives each
// column's timeline, in column order (SampleCurves with its settings).
Image DrawComparisonSheet(const Comparison& comparison, const std::vector<Curves>& curves,
                          int cells);
// The rows of the frames `shown` (indices into the longest run's frames), in that order.
Image DrawComparisonSheet(const Comparison& comparison, const std::vector<Curves>& curves,
                          const std::vector<size_t>& shown);

// One frame per frame of the longest run, the columns' pictures side by
// side without gaps, in column order.
std::vector<Image> ComparisonFrames(const Comparison& comparison);

}  // namespace preview

#endif
