// The animated GIF of a preview: every frame, one global palette, the
// frame times kept to the GIF's 10 ms steps, looping forever.
#ifndef PREVIEW_GIF_FILE_H
#define PREVIEW_GIF_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/explode-preview/Image.h"

namespace preview {

// `times` holds each frame's time in ms; the last frame shows for
// `lastMs`. Empty, with the reason in `error`, when giflib fails.
std::vector<uint8_t> EncodeGif(const std::vector<const Image*>& frames,
                               const std::vector<int>& times, int lastMs, std::string* error);

}  // namespace preview

#endif
