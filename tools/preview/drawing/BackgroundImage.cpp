/*
 * Turns a PNG into an opaque picture of the frame's size in two stages. Reading gathers the file's
 * bytes, through the installed reader if there is one and stdio otherwise, and decodes them with
 * libpng; every failure there leaves as an InputError. Fitting then samples the decoded pixels and
 * blends them over the background colour.
 */
#include "tools/preview/drawing/BackgroundImage.h"

#include <png.h>
#include <stdio.h>
#include <string.h>

#include "tools/hostkit/FileReader.h"
#include "tools/hostkit/Files.h"
#include "tools/preview/running/PreviewSettings.h"

namespace preview {

Image DecodePngPicture(const std::string& bytes, const std::string& name) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        const std::string why = image.message;
        png_image_free(&image);
        throw InputError(name + ": not a PNG picture (" + why + ")");
    }
    // Only the header has been read so far, so an oversized picture is refused before its pixels
    // are allocated. The product is taken in 64 bits because two 32-bit sides can overflow.
    if ((uint64_t)image.width * image.height > MAX_BACKGROUND_PIXELS) {
        const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
        png_image_free(&image);
        throw InputError(name + ": " + size + " pixels is larger than a background may be (" +
                         std::to_string(MAX_BACKGROUND_PIXELS) + " pixels)");
    }
    // Blue, green, red, alpha in memory: 0xAARRGGBB on a little-endian
    // machine, so the format is picked from the byte order at run time.
    const uint32_t probe = 1;
    uint8_t first;
    memcpy(&first, &probe, 1);
    image.format = first == 1 ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    Image picture;
    picture.width = (int)image.width;
    picture.height = (int)image.height;
    picture.pixels.resize((size_t)image.width * image.height);
    // A row stride of 0 means tightly packed rows, which is how pixels was sized. On success
    // libpng releases its own state, so only the failure path frees the image.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        throw InputError(name + ": the PNG picture does not decode (" + why + ")");
    }
    return picture;
}

Image ReadPngPicture(const std::string& path) {
    if (hostkit::InstalledFileReader()) {
        std::string bytes, why;
        if (!hostkit::InstalledFileReader()(path, MAX_BACKGROUND_FILE_BYTES, &bytes, &why)) {
            throw InputError(path + ": cannot read the background image (" + why + ")");
        }
        return DecodePngPicture(bytes, path);
    }
    FILE* in = hostkit::OpenFile(path, "rb");
    if (in == nullptr) {
        throw InputError(path + ": cannot read the background image");
    }
    std::string bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        bytes.append(buffer, got);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before the file is closed.
    const bool read = ferror(in) == 0;
    fclose(in);
    if (!read) {
        throw InputError(path + ": cannot read the background image");
    }
    return DecodePngPicture(bytes, path);
}

Image FitBackground(const Image& picture, int width, int height, uint32_t background) {
    // Forced opaque whatever alpha the caller gave. An empty picture leaves this plain colour as
    // the result.
    Image fitted(width, height, background | 0xFF000000u);
    if (picture.width <= 0 || picture.height <= 0) {
        return fitted;
    }
    for (int y = 0; y < height; ++y) {
        // The centre of row y is (2y + 1) / (2 * height) of the way down. Shrinking 4 rows to 2
        // takes rows 1 and 3. The fraction stays below 1, so sy never reaches picture.height; 64
        // bits keep the product from overflowing.
        const int sy = (int)(((int64_t)2 * y + 1) * picture.height / ((int64_t)2 * height));
        const uint32_t* row = &picture.pixels[(size_t)sy * picture.width];
        uint32_t* out = &fitted.pixels[(size_t)y * width];
        for (int x = 0; x < width; ++x) {
            const int sx = (int)(((int64_t)2 * x + 1) * picture.width / ((int64_t)2 * width));
            out[x] = Blend(background, row[sx]);
        }
    }
    return fitted;
}

}  // namespace preview
