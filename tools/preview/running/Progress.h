// A progress bar on stderr, drawn only when stderr is a terminal, so logs
// and pipes stay clean.
#ifndef PREVIEW_PROGRESS_H
#define PREVIEW_PROGRESS_H

#include <string>

namespace preview {

// The bar's text for time `timeMs` of `endMs`: "[####......] 400 / 1200 ms",
// never past the end.
std::string ProgressLine(int timeMs, int endMs);

class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();  // clears the bar's line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Show(int timeMs, int endMs);

private:
    bool terminal_;
    bool drawn_ = false;
};

}  // namespace preview

#endif
