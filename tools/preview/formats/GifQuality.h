// How faithful an animated GIF is to the frames it was made from: the GIF
// read back with giflib, what it shows at each frame's time compared with
// that frame. For the quality table and the tests.
#ifndef PREVIEW_GIF_QUALITY_H
#define PREVIEW_GIF_QUALITY_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/preview/drawing/Image.h"

namespace preview {

// A GIF read back: what it shows image by image.
struct DecodedGif {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint32_t>> pictures;  // each image over the ones before, 0x00RRGGBB
    std::vector<int> delays;                      // per image, in hundredths of a second
    int entriesUsed = 0;                          // distinct colour indices in the images
    std::string error;                            // why it could not be read; empty when it could
};

DecodedGif DecodeGif(const std::vector<uint8_t>& gif);

struct GifQuality {
    double psnr = 0.0;       // dB over every pixel of every frame; infinite when exact
    int entriesUsed = 0;     // distinct colour indices in the images
    std::vector<int> shown;  // per frame, the image shown at its time
    std::string error;       // why the GIF could not be read or compared; empty when it could
};

// `times` holds each frame's time in ms. The image shown at a frame is the
// one whose span of hundredths holds the frame's time rounded to them.
GifQuality MeasureGif(const std::vector<uint8_t>& gif, const std::vector<const Image*>& frames,
                      const std::vector<int>& times);

}  // namespace preview

#endif
