// Frame pixels into the bytes the page reads, and their fast zlib stream.
#include "tools/explode-studio/FrameBytes.h"

#include <zlib.h>

namespace studio {

std::string RgbaBytes(const preview::Image& picture) {
    std::string bytes(picture.pixels.size() * 4, '\0');
    char* out = &bytes[0];
    for (uint32_t argb : picture.pixels) {
        *out++ = (char)(argb >> 16);
        *out++ = (char)(argb >> 8);
        *out++ = (char)argb;
        *out++ = (char)(argb >> 24);
    }
    return bytes;
}

bool DeflateBytes(const std::string& bytes, std::string* out) {
    // The lowest level: a frame of the largest view in a few milliseconds,
    // still many times smaller.
    const int LEVEL = 1;
    uLongf size = compressBound((uLong)bytes.size());
    out->resize(size);
    const int status =
        compress2(reinterpret_cast<Bytef*>(&(*out)[0]), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), (uLong)bytes.size(), LEVEL);
    if (status != Z_OK) {
        out->clear();
        return false;
    }
    out->resize(size);
    return true;
}

}  // namespace studio
