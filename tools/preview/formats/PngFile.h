// PNG encoding of a picture, in memory, so an output is only written once
// everything it belongs with is ready.
#ifndef PREVIEW_PNG_FILE_H
#define PREVIEW_PNG_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/preview/drawing/Image.h"

namespace preview {

// The picture as an 8-bit RGB PNG (alpha is dropped: frames are opaque).
// Empty, with the reason in `error`, when libpng fails; std::bad_alloc when
// memory runs out.
std::vector<uint8_t> EncodePng(const Image& image, std::string* error);
// The picture as an 8-bit RGBA PNG, its alpha kept as it is (straight).
std::vector<uint8_t> EncodePngWithAlpha(const Image& image, std::string* error);

}  // namespace preview

#endif
