// Colour conversion and interpolation for sprite fades.
#include "math/kivColor.h"

namespace {

const float BYTE_TO_UNIT = 0.003921569f;

uint32_t ChannelToByte(float x) {
    if (x >= 1.0f) {
        return 255u;
    }
    // Also catches NaN, which compares false above and here, so no
    // out-of-range float reaches the integer conversion.
    if (!(x > 0.0f)) {
        return 0u;
    }
    return (uint32_t)(x * 255.0f + 0.5f);
}

}  // namespace

ColorF ColorUnpack(uint32_t packed) {
    ColorF c;
    c.r = (float)((packed >> 16) & 0xFFu) * BYTE_TO_UNIT;
    c.g = (float)((packed >> 8) & 0xFFu) * BYTE_TO_UNIT;
    c.b = (float)(packed & 0xFFu) * BYTE_TO_UNIT;
    c.a = (float)(packed >> 24) * BYTE_TO_UNIT;
    return c;
}

ColorF* ColorLerp(ColorF* out, const ColorF* a, const ColorF* b, float s) {
    out->r = a->r + s * (b->r - a->r);
    out->g = a->g + s * (b->g - a->g);
    out->b = a->b + s * (b->b - a->b);
    out->a = a->a + s * (b->a - a->a);
    return out;
}

uint32_t ColorPack(const ColorF* c) {
    return ChannelToByte(c->a) << 24 | ChannelToByte(c->r) << 16 | ChannelToByte(c->g) << 8 |
           ChannelToByte(c->b);
}
