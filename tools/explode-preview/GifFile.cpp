// GIF through giflib, written into memory. Frame delays are rounded on the
// running clock, not one by one, so 33 ms frames play 3, 3, 4, ... centiseconds
// and the animation keeps its length.
#include "tools/explode-preview/GifFile.h"

#include <gif_lib.h>
#include <string.h>

#include "tools/explode-preview/Palette.h"

namespace preview {

namespace {

int AppendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

int Centiseconds(int ms) {
    return (ms + 5) / 10;
}

class GifWriter {
public:
    explicit GifWriter(std::vector<uint8_t>* out) {
        int code = 0;
        gif_ = EGifOpen(out, AppendBytes, &code);
        if (gif_ == nullptr) {
            error_ = GifErrorString(code);
        }
    }

    ~GifWriter() {
        if (gif_ != nullptr) {
            int code = 0;
            EGifCloseFile(gif_, &code);
        }
    }

    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Records the first failure; later steps are skipped.
    bool Check(int result) {
        if (result != GIF_OK && error_.empty()) {
            error_ = GifErrorString(gif_->Error);
        }
        return error_.empty();
    }

    bool Close() {
        int code = 0;
        int result = EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        if (result != GIF_OK && error_.empty()) {
            error_ = GifErrorString(code);
        }
        return error_.empty();
    }

    GifFileType* gif_ = nullptr;
    std::string error_;
};

}  // namespace

std::vector<uint8_t> EncodeGif(const std::vector<const Image*>& frames, const std::vector<int>& times,
                               int lastMs, std::string* error) {
    std::vector<uint8_t> out;
    if (frames.empty()) {
        *error = "no frames for the GIF";
        return out;
    }
    const int width = frames[0]->width;
    const int height = frames[0]->height;
    Palette palette = Palette::Build(frames);
    GifColorType colors[Palette::SIZE];
    for (int i = 0; i < Palette::SIZE; ++i) {
        uint32_t color = palette.Colors()[(size_t)i];
        colors[i].Red = (GifByteType)(color >> 16);
        colors[i].Green = (GifByteType)(color >> 8);
        colors[i].Blue = (GifByteType)color;
    }

    GifWriter writer(&out);
    if (writer.gif_ != nullptr) {
        GifFileType* gif = writer.gif_;
        EGifSetGifVersion(gif, true);
        ColorMapObject* map = GifMakeMapObject(Palette::SIZE, colors);
        bool ok = map != nullptr && writer.Check(EGifPutScreenDesc(gif, width, height, 8, 0, map));
        GifFreeMapObject(map);
        // Loop forever: the NETSCAPE2.0 application block with count 0.
        const GifByteType loop[3] = {1, 0, 0};
        ok = ok && writer.Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE)) &&
             writer.Check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0")) &&
             writer.Check(EGifPutExtensionBlock(gif, 3, loop)) &&
             writer.Check(EGifPutExtensionTrailer(gif));
        std::vector<GifPixelType> line((size_t)width);
        for (size_t f = 0; ok && f < frames.size(); ++f) {
            int end = f + 1 < times.size() ? times[f + 1] : times[f] + lastMs;
            GraphicsControlBlock control;
            memset(&control, 0, sizeof control);
            control.DisposalMode = DISPOSAL_UNSPECIFIED;
            control.DelayTime = Centiseconds(end) - Centiseconds(times[f]);
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            ok = writer.Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension)) &&
                 writer.Check(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr));
            const Image& frame = *frames[f];
            for (int y = 0; ok && y < height; ++y) {
                const uint32_t* row = &frame.pixels[(size_t)y * (size_t)width];
                for (int x = 0; x < width; ++x) {
                    line[(size_t)x] = palette.Index(row[x]);
                }
                ok = writer.Check(EGifPutLine(gif, line.data(), width));
            }
        }
        if (ok) {
            writer.Close();
        }
    }
    if (!writer.error_.empty()) {
        *error = "GIF encoding failed: " + writer.error_;
        out.clear();
    }
    return out;
}

}  // namespace preview
