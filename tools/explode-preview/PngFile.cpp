// PNG through libpng's simplified interface, which writes no time stamp:
// the same picture always gives the same bytes.
#include "tools/explode-preview/PngFile.h"

#include <png.h>
#include <string.h>

namespace preview {

std::vector<uint8_t> EncodePng(const Image& image, std::string* error) {
    std::vector<uint8_t> rgb((size_t)image.width * (size_t)image.height * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint32_t argb = image.pixels[i];
        rgb[3 * i] = (uint8_t)(argb >> 16);
        rgb[3 * i + 1] = (uint8_t)(argb >> 8);
        rgb[3 * i + 2] = (uint8_t)argb;
    }
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)image.width;
    png.height = (png_uint_32)image.height;
    png.format = PNG_FORMAT_RGB;
    // Speed over the last few percent of size: a preview is looked at, not kept.
    png.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = 0;
    std::vector<uint8_t> bytes;
    // The first call measures, the second writes.
    if (png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        bytes.resize(size);
        if (png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
            bytes.resize(size);
        } else {
            bytes.clear();
        }
    }
    if (bytes.empty()) {
        *error = std::string("PNG encoding failed: ") + png.message;
    }
    png_image_free(&png);
    return bytes;
}

}  // namespace preview
