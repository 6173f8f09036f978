// GIF through giflib, written into memory. Frame delays are rounded on the
// running clock, not one by one, so 33 ms frames play 3, 4, 3, ... centiseconds
// and the animation keeps its length.
#include "tools/explode-preview/GifFile.h"

#include <gif_lib.h>
#include <string.h>

#include "tools/explode-preview/Palette.h"

namespace preview {

namespace {

// Encodes a list of frames as a looping GIF held entirely in memory. One palette is built from all
// frames, then the screen header and loop block are written, then each frame as a control block
// followed by its pixel rows, and finally the trailer on closing. giflib hands its output to a
// callback that appends to the vector given when the stream was opened. Each step runs only while
// the earlier ones succeeded, and the stream keeps the first error for the caller.
int AppendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// Rounds to the nearest hundredth of a second, halves up, for times that are not negative.
int Centiseconds(int ms) {
    return (ms + 5) / 10;
}

std::string ErrorText(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "giflib error " + std::to_string(code);
}

// giflib's handle, closed on every way out; remembers the first failure.
class GifStream {
public:
    // The vector reaches the write callback as giflib's user data, so it must outlive this object.
    explicit GifStream(std::vector<uint8_t>* out) {
        int code = 0;
        gif = EGifOpen(out, AppendBytes, &code);
        if (gif == nullptr) {
            error = ErrorText(code);
        }
    }

    ~GifStream() {
        if (gif != nullptr) {
            int code = 0;
            EGifCloseFile(gif, &code);
        }
    }

    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;

    // True while every step so far worked.
    bool Check(int result) {
        // Once an error is stored, later calls return false even if their own step worked, and the
        // first reason is not overwritten.
        if (result != GIF_OK && error.empty()) {
            error = ErrorText(gif->Error);
        }
        return error.empty();
    }

    // The handle is freed even when closing fails, so the reason comes from the separate code and
    // not from the handle. Clearing the pointer stops the destructor from closing it a second
    // time. The stream must be open when this is called.
    bool Close() {
        int code = 0;
        int result = EGifCloseFile(gif, &code);
        gif = nullptr;
        if (result != GIF_OK && error.empty()) {
            error = ErrorText(code);
        }
        return error.empty();
    }

    GifFileType* gif = nullptr;
    std::string error;
};

// The screen with the one palette, then the block that loops it forever.
bool WriteScreen(GifStream& stream, int width, int height, const Palette& palette) {
    GifColorType colors[Palette::SIZE];
    for (int i = 0; i < Palette::SIZE; ++i) {
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in the lowest 8. The casts drop
        // everything above, so 0xFF102030 becomes 0x10, 0x20, 0x30.
        uint32_t color = palette.Colors()[(size_t)i];
        colors[i].Red = (GifByteType)(color >> 16);
        colors[i].Green = (GifByteType)(color >> 8);
        colors[i].Blue = (GifByteType)color;
    }
    GifFileType* gif = stream.gif;
    // The version must be set before the screen descriptor, which writes the file header. The
    // extension blocks used here belong to GIF89a.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(Palette::SIZE, colors);
    bool ok = map != nullptr && stream.Check(EGifPutScreenDesc(gif, width, height, 8, 0, map));
    // giflib keeps its own copy of the map, so this one can go as soon as the descriptor is
    // written. Freeing null is allowed.
    GifFreeMapObject(map);
    // NETSCAPE2.0 application block, sub-block 1: loop count 0, forever.
    const GifByteType loop[3] = {1, 0, 0};
    return ok && stream.Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE)) &&
           stream.Check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0")) &&
           stream.Check(EGifPutExtensionBlock(gif, 3, loop)) &&
           stream.Check(EGifPutExtensionTrailer(gif));
}

bool WriteFrame(GifStream& stream, const Image& frame, const Palette& palette, int delay) {
    GraphicsControlBlock control;
    memset(&control, 0, sizeof control);
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    GifFileType* gif = stream.gif;
    // The control block applies to the image that follows it, so it has to come first. The null
    // colour map makes the image use the global palette.
    bool ok = stream.Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension)) &&
              stream.Check(EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, nullptr));
    std::vector<GifPixelType> line((size_t)frame.width);
    for (int y = 0; ok && y < frame.height; ++y) {
        const uint32_t* row = &frame.pixels[(size_t)y * (size_t)frame.width];
        for (int x = 0; x < frame.width; ++x) {
            line[(size_t)x] = palette.Index(row[x]);
        }
        ok = stream.Check(EGifPutLine(gif, line.data(), frame.width));
    }
    return ok;
}

}  // namespace

std::vector<uint8_t> EncodeGif(const std::vector<const Image*>& frames,
                               const std::vector<int>& times, int lastMs, std::string* error) {
    std::vector<uint8_t> out;
    if (frames.empty() || times.size() != frames.size()) {
        *error = "GIF encoding failed: no frames";
        return out;
    }
    // The palette is needed by the header, so all frames are scanned before anything is written.
    const Palette palette = Palette::Build(frames);
    GifStream stream(&out);
    bool ok =
        stream.gif != nullptr && WriteScreen(stream, frames[0]->width, frames[0]->height, palette);
    for (size_t f = 0; ok && f < frames.size(); ++f) {
        // A frame ends where the next begins, so rounding errors do not add up. Times 0, 25, 50
        // with a last frame of 25 ms give ends at 3, 5 and 8, so delays of 3, 2 and 3, where
        // rounding each alone would give 9 in total.
        int end = f + 1 < times.size() ? times[f + 1] : times[f] + lastMs;
        ok = WriteFrame(stream, *frames[f], palette, Centiseconds(end) - Centiseconds(times[f]));
    }
    // Closing writes the trailer and can still fail, so it comes before the error is looked at.
    if (ok) {
        stream.Close();
    }
    if (!stream.error.empty()) {
        *error = "GIF encoding failed: " + stream.error;
        out.clear();
    }
    return out;
}

}  // namespace preview
