// samePicture EXPECTED ACTUAL: whether two PNG files show the same picture,
// for the check that the README's pictures are what the demo makes. Pixels
// are compared, not bytes, so another zlib cannot fail it; each channel may
// differ by TOLERANCE levels. Prints what differs; status 0 when the same,
// 1 when not, 2 when a file cannot be read.
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const int TOLERANCE = 1;  // levels of 255 per channel

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<png_byte> rgba;
};

bool Read(const char* path, Picture* picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        fprintf(stderr, "%s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture->width = image.width;
    picture->height = image.height;
    picture->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr)) {
        fprintf(stderr, "%s: %s\n", path, image.message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s EXPECTED ACTUAL\n", argv[0]);
        return 2;
    }
    Picture expected;
    Picture actual;
    if (!Read(argv[1], &expected) || !Read(argv[2], &actual)) {
        return 2;
    }
    if (expected.width != actual.width || expected.height != actual.height) {
        printf("%s is %ux%u, %s %ux%u\n", argv[1], expected.width, expected.height, argv[2],
               actual.width, actual.height);
        return 1;
    }
    size_t differing = 0;
    size_t first = 0;
    int largest = 0;
    for (size_t pixel = 0; pixel < expected.rgba.size() / 4; ++pixel) {
        int worst = 0;
        for (size_t channel = 0; channel < 4; ++channel) {
            const int difference =
                abs(expected.rgba[pixel * 4 + channel] - actual.rgba[pixel * 4 + channel]);
            worst = difference > worst ? difference : worst;
        }
        if (worst > TOLERANCE) {
            first = differing == 0 ? pixel : first;
            ++differing;
        }
        largest = worst > largest ? worst : largest;
    }
    if (differing > 0) {
        printf(
            "%s and %s: %zu of %zu pixels differ by more than %d (up to %d), the first at "
            "%zu,%zu\n",
            argv[1], argv[2], differing, expected.rgba.size() / 4, TOLERANCE, largest,
            first % expected.width, first / expected.width);
        return 1;
    }
    return 0;
}
