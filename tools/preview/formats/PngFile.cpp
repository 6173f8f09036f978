// PNG through libpng's simplified interface, which writes no time stamp:
// the same picture always gives the same bytes.
#include "tools/preview/formats/PngFile.h"

#include <png.h>
#include <string.h>

#include <new>

namespace preview {

namespace {

std::vector<uint8_t> Encode(const Image& image, bool alpha, std::string* error) {
    const size_t channels = alpha ? 4 : 3;
    std::vector<uint8_t> rgb((size_t)image.width * (size_t)image.height * channels);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint32_t argb = image.pixels[i];
        uint8_t* pixel = &rgb[channels * i];
        pixel[0] = (uint8_t)(argb >> 16);
        pixel[1] = (uint8_t)(argb >> 8);
        pixel[2] = (uint8_t)argb;
        if (alpha) {
            pixel[3] = (uint8_t)(argb >> 24);
        }
    }
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)image.width;
    png.height = (png_uint_32)image.height;
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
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
    const std::string message = png.message;
    png_image_free(&png);
    if (bytes.empty()) {
        // libpng says so in its message ("Out of memory", "...: out of
        // memory") when its own allocation failed.
        if (message.find("ut of memory") != std::string::npos) {
            throw std::bad_alloc();
        }
        *error = "PNG encoding failed: " + message;
    }
    return bytes;
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image, std::string* error) {
    return Encode(image, false, error);
}

std::vector<uint8_t> EncodePngWithAlpha(const Image& image, std::string* error) {
    return Encode(image, true, error);
}

}  // namespace preview
