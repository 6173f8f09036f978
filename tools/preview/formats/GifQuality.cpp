// Reading a GIF back from memory and comparing it with its frames.
#include "tools/preview/formats/GifQuality.h"

#include <gif_lib.h>
#include <math.h>
#include <string.h>

#include <set>

namespace preview {

namespace {

// Decodes a GIF held in memory into full-screen pictures and scores them against the source frames
// as a PSNR. MeasureGif calls DecodeGif, which has giflib pull its input through ReadBytes, with a
// Reader as the cursor, and then hands the parsed images to Draw. DGifSlurp has to succeed before
// Draw runs, as Draw works on the saved images it leaves in the handle. Failures travel as text in
// the error fields, and MeasureGif compares nothing once DecodeGif has set one.
struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int length) {
    Reader* reader = static_cast<Reader*>(gif->UserData);
    // `at` never passes the size, so this cannot wrap. With 4 bytes left, a request for 10 copies
    // 4 and returns 4; the short count tells giflib that the data has ended.
    size_t left = reader->bytes->size() - reader->at;
    size_t count = (size_t)length < left ? (size_t)length : left;
    memcpy(out, reader->bytes->data() + reader->at, count);
    reader->at += count;
    return (int)count;
}

// Each image drawn over the ones before; false for an image off the screen
// or an index past its colours.
bool Draw(GifFileType* gif, DecodedGif* decoded) {
    // One canvas serves all images, so pixels an image does not cover keep what earlier ones left.
    // Disposal and transparency are not consulted, which matches what EncodeGif writes:
    // DISPOSE_DO_NOT and no transparent colour.
    std::vector<uint32_t> canvas((size_t)gif->SWidth * (size_t)gif->SHeight, 0);
    std::set<int> used;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        // An image's own colour map takes precedence over the screen's.
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr || desc.Left < 0 || desc.Top < 0 ||
            desc.Left + desc.Width > gif->SWidth || desc.Top + desc.Height > gif->SHeight) {
            return false;
        }
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[(size_t)y * (size_t)desc.Width + (size_t)x];
                if (index >= map->ColorCount) {
                    return false;
                }
                used.insert(index);
                const GifColorType& c = map->Colors[index];
                canvas[(size_t)(desc.Top + y) * (size_t)gif->SWidth + (size_t)(desc.Left + x)] =
                    (uint32_t)c.Red << 16 | (uint32_t)c.Green << 8 | c.Blue;
            }
        }
        decoded->pictures.push_back(canvas);
        GraphicsControlBlock control;
        // An image without a graphics control block gets delay 0, so `delays` stays parallel to
        // `pictures`.
        decoded->delays.push_back(
            DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK ? control.DelayTime : 0);
    }
    decoded->entriesUsed = (int)used.size();
    return true;
}

}  // namespace

DecodedGif DecodeGif(const std::vector<uint8_t>& gif) {
    DecodedGif decoded;
    Reader reader = {&gif, 0};
    int code = 0;
    GifFileType* file = DGifOpen(&reader, ReadBytes, &code);
    if (file == nullptr) {
        decoded.error = GifErrorString(code);
        return decoded;
    }
    decoded.width = file->SWidth;
    decoded.height = file->SHeight;
    if (DGifSlurp(file) != GIF_OK) {
        decoded.error = GifErrorString(file->Error);
    } else if (!Draw(file, &decoded)) {
        decoded.error = "an image lies outside the screen or past its colours";
    }
    // Closing frees the saved images and the handle, so the error code and the pictures must be
    // copied out before this.
    DGifCloseFile(file, &code);
    return decoded;
}

GifQuality MeasureGif(const std::vector<uint8_t>& gif, const std::vector<const Image*>& frames,
                      const std::vector<int>& times) {
    GifQuality quality;
    const DecodedGif decoded = DecodeGif(gif);
    quality.error = decoded.error;
    if (quality.error.empty() && decoded.pictures.empty()) {
        quality.error = "the GIF has no images";
    }
    if (!quality.error.empty()) {
        return quality;
    }
    quality.entriesUsed = decoded.entriesUsed;
    std::vector<int> starts;
    int clock = 0;
    for (int delay : decoded.delays) {
        starts.push_back(clock);
        clock += delay;
    }
    double squares = 0.0;
    double samples = 0.0;
    for (size_t f = 0; f < frames.size() && f < times.size(); ++f) {
        const Image& frame = *frames[f];
        if (frame.width != decoded.width || frame.height != decoded.height) {
            quality.error = "the frames are not the GIF's size";
            return quality;
        }
        // Rounded as EncodeGif rounds its starts: 66 ms becomes 7. Delays 3, 4, 3 give starts 0,
        // 3, 7, so that frame is compared with the third image.
        const int at = (times[f] + 5) / 10;
        size_t shown = 0;
        while (shown + 1 < starts.size() && starts[shown + 1] <= at) {
            ++shown;
        }
        quality.shown.push_back((int)shown);
        const std::vector<uint32_t>& picture = decoded.pictures[shown];
        for (size_t p = 0; p < picture.size(); ++p) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int d =
                    (int)((frame.pixels[p] >> shift) & 0xFF) - (int)((picture[p] >> shift) & 0xFF);
                squares += (double)(d * d);
            }
        }
        samples += 3.0 * (double)picture.size();
    }
    // The mean squared error is squares / samples. A difference of 1 in every channel gives about
    // 48.1 dB; zero squares would divide by zero.
    quality.psnr = squares == 0.0 ? INFINITY : 10.0 * log10(255.0 * 255.0 * samples / squares);
    return quality;
}

}  // namespace preview
