// A frame's pixels as the page reads them: RGBA bytes, rows from the top,
// as they are or as one zlib stream (RFC 1950) at a fast level, which the
// page inflates itself: the picture is mostly a flat background, and the
// bytes it saves cost less to squeeze than to carry.
#ifndef STUDIO_FRAME_BYTES_H
#define STUDIO_FRAME_BYTES_H

#include <string>
#include <vector>

#include "render/WorkerPool.h"
#include "tools/preview/drawing/Image.h"

namespace studio {

// width × height × 4 bytes, each pixel R, G, B, A.
std::string RgbaBytes(const preview::Image& picture);

// Frames as zlib streams, bands of each compressed at once on threads of
// its own: the threads, each band's zlib state and its buffers stay from
// one frame to the next, so that a frame costs no thread started and no
// memory freshly mapped, which took as long as the compressing itself.
class FrameDeflater {
public:
    FrameDeflater();
    ~FrameDeflater();
    FrameDeflater(const FrameDeflater&) = delete;
    FrameDeflater& operator=(const FrameDeflater&) = delete;

    // RgbaBytes(picture) as one zlib stream; false (and `out` empty) when
    // zlib fails.
    bool Deflate(const preview::Image& picture, std::string* out);

private:
    struct Band;
    static void CompressBand(void* self, int index, int slot);

    render::WorkerPool pool_;
    std::vector<Band> bands_;
};

}  // namespace studio

#endif
