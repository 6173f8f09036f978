// GIF through giflib, written into memory. Frame delays are rounded on the
// running clock, not one by one, so 33 ms frames play 3, 4, 3, ... hundredths
// and the animation keeps its length. Viewers play a delay below 2 as 10, so
// above 50 fps frames are merged instead.
#include "tools/preview/formats/GifFile.h"

#include <gif_lib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "tools/preview/formats/Palette.h"

namespace preview {

namespace {

// Where giflib's writes go; no exception may cross giflib's C frames, so
// a failure to grow is kept for after it returns.
struct GifOutput {
    std::vector<uint8_t>* bytes;
    bool outOfMemory = false;
};

int AppendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    GifOutput* out = static_cast<GifOutput*>(gif->UserData);
    try {
        out->bytes->insert(out->bytes->end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        out->outOfMemory = true;
        return 0;
    }
    return length;
}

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
    explicit GifStream(GifOutput* out) {
        int code = 0;
        gif = EGifOpen(out, AppendBytes, &code);
        if (gif == nullptr) {
            error = ErrorText(code);
            outOfMemory = code == E_GIF_ERR_NOT_ENOUGH_MEM;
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
        if (result != GIF_OK && error.empty()) {
            error = ErrorText(gif->Error);
            outOfMemory = gif->Error == E_GIF_ERR_NOT_ENOUGH_MEM;
        }
        return error.empty();
    }

    bool Close() {
        int code = 0;
        int result = EGifCloseFile(gif, &code);
        gif = nullptr;
        if (result != GIF_OK && error.empty()) {
            error = ErrorText(code);
            outOfMemory = code == E_GIF_ERR_NOT_ENOUGH_MEM;
        }
        return error.empty();
    }

    GifFileType* gif = nullptr;
    std::string error;
    bool outOfMemory = false;  // giflib's own allocation failed
};

// The screen with the one palette, then the block that loops it.
bool WriteScreen(GifStream& stream, int width, int height, const Palette& palette, int loop) {
    GifColorType colors[Palette::SIZE];
    for (int i = 0; i < Palette::SIZE; ++i) {
        uint32_t color = palette.Colors()[(size_t)i];
        colors[i].Red = (GifByteType)(color >> 16);
        colors[i].Green = (GifByteType)(color >> 8);
        colors[i].Blue = (GifByteType)color;
    }
    GifFileType* gif = stream.gif;
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(Palette::SIZE, colors);
    bool ok = map != nullptr && stream.Check(EGifPutScreenDesc(gif, width, height, 8, 0, map));
    GifFreeMapObject(map);
    // NETSCAPE2.0 application block, sub-block 1, a little-endian count of
    // the plays after the first (0: forever), as browsers read it; a GIF
    // without the block plays once.
    if (loop == 1) {
        return ok;
    }
    const int repeats = loop == 0 ? 0 : loop - 1;
    const GifByteType count[3] = {1, (GifByteType)(repeats & 0xFF), (GifByteType)(repeats >> 8)};
    return ok && stream.Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE)) &&
           stream.Check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0")) &&
           stream.Check(EGifPutExtensionBlock(gif, 3, count)) &&
           stream.Check(EGifPutExtensionTrailer(gif));
}

struct Rect {
    int x, y, width, height;
};

// Where two images' indices differ; the whole image without one before it,
// and one pixel when nothing differs, as a GIF image cannot be empty.
Rect Changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& now, int width,
             int height) {
    if (before.empty()) {
        return {0, 0, width, height};
    }
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = &before[(size_t)y * (size_t)width];
        const uint8_t* b = &now[(size_t)y * (size_t)width];
        if (memcmp(a, b, (size_t)width) == 0) {
            continue;
        }
        top = std::min(top, y);
        bottom = y;
        int x = 0;
        while (a[x] == b[x]) {
            ++x;
        }
        left = std::min(left, x);
        x = width - 1;
        while (a[x] == b[x]) {
            --x;
        }
        right = std::max(right, x);
    }
    if (bottom < 0) {
        return {0, 0, 1, 1};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// One image: the part of the screen where the indices changed, drawn over
// what is there (which stays).
bool WriteFrame(GifStream& stream, const std::vector<uint8_t>& indices, int width, const Rect& rect,
                int delay) {
    GraphicsControlBlock control;
    memset(&control, 0, sizeof control);
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    GifFileType* gif = stream.gif;
    bool ok = stream.Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension)) &&
              stream.Check(
                  EGifPutImageDesc(gif, rect.x, rect.y, rect.width, rect.height, false, nullptr));
    std::vector<GifPixelType> line((size_t)rect.width);
    for (int y = rect.y; ok && y < rect.y + rect.height; ++y) {
        const uint8_t* row = &indices[(size_t)y * (size_t)width + (size_t)rect.x];
        std::copy(row, row + rect.width, line.begin());
        ok = stream.Check(EGifPutLine(gif, line.data(), rect.width));
    }
    return ok;
}

// One image of the GIF: the frame it shows and for how long.
struct GifImage {
    size_t frame;
    int delay;  // hundredths of a second
};

// Which frames the GIF shows and for how long, for frames at `times` and an
// end at `endMs`; at least 2 hundredths in all.
std::vector<GifImage> GifSchedule(const std::vector<int>& times, int endMs) {
    std::vector<GifImage> images;
    if (times.empty()) {
        return images;
    }
    const size_t last = times.size() - 1;
    const int end = std::max(Centiseconds(endMs), 2);
    const int lastStart = end - 2;  // the latest start that leaves the last frame 2
    int clock = 0;
    size_t frame = 0;
    for (;;) {
        while (frame < last && Centiseconds(times[frame + 1]) <= clock) {
            ++frame;
        }
        // No room for this frame and then the last: the last comes now.
        if (frame == last || clock + 2 > lastStart) {
            images.push_back({last, end - clock});
            return images;
        }
        const int next = std::min(std::max(clock + 2, Centiseconds(times[frame + 1])), lastStart);
        images.push_back({frame, next - clock});
        clock = next;
    }
}

}  // namespace

GifFrames FramesOf(const std::vector<PreviewFrame>& frames) {
    GifFrames out;
    for (const PreviewFrame& frame : frames) {
        out.pictures.push_back(&frame.picture);
        out.times.push_back(frame.timeMs);
    }
    return out;
}

std::vector<uint8_t> EncodeGif(const std::vector<const Image*>& frames,
                               const std::vector<int>& times, int lastMs, std::string* error,
                               const GifOptions& options) {
    std::vector<uint8_t> out;
    if (frames.empty() || times.size() != frames.size()) {
        *error = "GIF encoding failed: no frames";
        return out;
    }
    if (options.loop < 0 || options.loop > MAX_GIF_LOOP || options.holdMs < 0 ||
        options.holdMs > MAX_GIF_HOLD_MS) {
        *error = "GIF encoding failed: loop or hold out of range";
        return out;
    }
    const std::vector<GifImage> images = GifSchedule(times, times.back() + lastMs + options.holdMs);
    std::vector<const Image*> shown;
    for (const GifImage& image : images) {
        shown.push_back(frames[image.frame]);
    }
    const Palette palette = Palette::Build(shown);
    const int width = frames[0]->width;
    const int height = frames[0]->height;
    GifOutput output{&out};
    GifStream stream(&output);
    bool ok = stream.gif != nullptr && WriteScreen(stream, width, height, palette, options.loop);
    std::vector<uint8_t> before;
    std::vector<uint8_t> now((size_t)width * (size_t)height);
    for (size_t i = 0; ok && i < images.size(); ++i) {
        for (int y = 0; y < height; ++y) {
            const size_t row = (size_t)y * (size_t)width;
            palette.IndexRow(&shown[i]->pixels[row], width, y, &now[row]);
        }
        ok = WriteFrame(stream, now, width, Changed(before, now, width, height), images[i].delay);
        before.swap(now);
        now.resize(before.size());
    }
    if (ok) {
        stream.Close();
    }
    if (output.outOfMemory || stream.outOfMemory) {
        throw std::bad_alloc();
    }
    if (!stream.error.empty()) {
        *error = "GIF encoding failed: " + stream.error;
        out.clear();
    }
    return out;
}

}  // namespace preview
