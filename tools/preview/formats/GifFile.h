// The animated GIF of a preview: one global palette, pattern dithering,
// frame times kept to the GIF's 10 ms steps with no delay below 20 ms, and
// a loop count.
#ifndef PREVIEW_GIF_FILE_H
#define PREVIEW_GIF_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/preview/drawing/Image.h"
#include "tools/preview/running/PreviewRun.h"

namespace preview {

// The longest --loop: the GIF's loop field counts repeats, 65535 at most.
const int MAX_GIF_LOOP = 65536;
// The longest --hold: the last delay must fit the GIF's 16-bit field.
const int MAX_GIF_HOLD_MS = 600000;

struct GifOptions {
    int loop = 0;    // plays in all; 0: forever
    int holdMs = 0;  // the last frame shown this much longer
};

// A preview's pictures and their times, as EncodeGif takes them; the
// pictures point into the frames.
struct GifFrames {
    std::vector<const Image*> pictures;
    std::vector<int> times;  // ms
};

GifFrames FramesOf(const std::vector<PreviewFrame>& frames);

// `times` holds each frame's time in ms (rising); the last frame shows for
// `lastMs`, plus the hold. Each image starts on the hundredth nearest its
// frame's time and lasts at least two: faster frames are merged, an image
// showing the latest frame at its start, the last frame always last, and
// the delays add up to the end rounded to hundredths. Empty, with the
// reason in `error`, when giflib fails; std::bad_alloc when memory runs
// out, giflib's included.
std::vector<uint8_t> EncodeGif(const std::vector<const Image*>& frames,
                               const std::vector<int>& times, int lastMs, std::string* error,
                               const GifOptions& options = GifOptions());

}  // namespace preview

#endif
