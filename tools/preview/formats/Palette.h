// A 256-colour palette for a whole animation, and the pattern dithering of
// its frames onto it. Integer arithmetic in a fixed order throughout, so the
// same frames give the same palette and indices on every machine.
#ifndef PREVIEW_PALETTE_H
#define PREVIEW_PALETTE_H

#include <stdint.h>

#include <vector>

#include "tools/preview/drawing/Image.h"

namespace preview {

class Palette {
public:
    static const int SIZE = 256;
    // Palette entries mixed for one colour; the screen position picks one.
    static const int MIX = 16;

    // From the exact colours of every frame, each weighted by its pixels:
    // the boxes of colours are split where the squared error drops most,
    // each entry its box's mean. A picture with at most 256 colours keeps
    // them exactly.
    static Palette Build(const std::vector<const Image*>& frames);

    // 0x00RRGGBB entries; unused ones are black.
    const std::vector<uint32_t>& Colors() const { return colors_; }

    // The indices of row `y` of a frame the palette was built from
    // (0xAARRGGBB pixels, alpha ignored): for each pixel one entry of its
    // colour's mix, chosen by a threshold matrix fixed to the screen, so a
    // pixel that keeps its colour keeps its index from frame to frame.
    void IndexRow(const uint32_t* pixels, int width, int y, uint8_t* out) const;

private:
    static const uint8_t THRESHOLDS[4][4];

    // Nearest entry by squared distance, the lower index on a tie.
    uint8_t Nearest(uint32_t rgb) const;

    std::vector<uint32_t> colors_;
    int count_ = 0;
    uint32_t keyMask_ = 0xFFFFFF;  // bits of a colour kept by the histogram
    // Open-addressed table from colour key to its mix, and the mixes.
    std::vector<uint32_t> keys_;
    std::vector<uint32_t> slots_;
    std::vector<uint8_t> mixes_;
};

}  // namespace preview

#endif
