// A 256-colour palette for a whole animation by median cut, and the
// mapping of pixels onto it. Deterministic: the same frames give the same
// palette and indices on every machine.
#ifndef PREVIEW_PALETTE_H
#define PREVIEW_PALETTE_H

#include <stdint.h>

#include <vector>

#include "tools/explode-preview/Image.h"

namespace preview {

class Palette {
public:
    static const int SIZE = 256;

    // Median cut over the colours of every frame, at 5 bits per channel.
    static Palette Build(const std::vector<const Image*>& frames);

    // 0x00RRGGBB entries; unused ones are black.
    const std::vector<uint32_t>& Colors() const { return colors_; }
    // Index of the entry nearest to a pixel of the frames the palette was
    // built from, 0xAARRGGBB (alpha ignored).
    uint8_t Index(uint32_t argb) const { return lookup_[Key(argb)]; }

    static uint32_t Key(uint32_t argb) {
        return ((argb >> 9) & 0x7C00u) | ((argb >> 6) & 0x03E0u) | ((argb >> 3) & 0x001Fu);
    }

private:
    std::vector<uint32_t> colors_;
    std::vector<uint8_t> lookup_;  // by 15-bit key
};

}  // namespace preview

#endif
