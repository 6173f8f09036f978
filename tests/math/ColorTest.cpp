// Colour toolkit: packing with clamping, rounding and channel order,
// unpacking by the 1/255 multiplier, the round trip of packed words, and
// linear interpolation.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include "math/kivColor.h"

namespace {

const float BYTE_TO_UNIT = 0.003921569f;

ColorF Color(float r, float g, float b, float a) {
    ColorF c = {r, g, b, a};
    return c;
}

void ExpectColorEq(const ColorF& actual, const ColorF& expected) {
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
    EXPECT_EQ(actual.a, expected.a);
}

}  // namespace

TEST(ColorPack, ClampsRoundsAndOrdersChannels) {
    struct Case {
        ColorF c;
        uint32_t expected;
    } cases[] = {
        {{1, 1, 1, 1}, 0xFFFFFFFFu},
        {{0, 0, 0, 0}, 0x00000000u},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0x80808080u},  // 128.0 exactly: halves go up
        {{2.0f, -1.0f, 0.999f, 0.001f}, 0x00FF00FFu},
        {{1, 0, 0, 0}, 0x00FF0000u},
        {{0, 1, 0, 0}, 0x0000FF00u},
        {{0, 0, 1, 0}, 0x000000FFu},
        {{0, 0, 0, 1}, 0xFF000000u},
        {{INFINITY, -INFINITY, 1e30f, -1e30f}, 0x00FF00FFu},
        // Just under half a step rounds down, just over rounds up.
        {{0.49f / 255, 0.51f / 255, 1.49f / 255, 254.51f / 255}, 0xFF000101u},
        {{1.0000001f, nextafterf(1.0f, 0.0f), 0, 0}, 0x00FFFF00u},
        {{1e-30f, -0.0f, 0, 0}, 0x00000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorPack(&c.c), c.expected) << c.c.r << "," << c.c.g << "," << c.c.b << ","
                                               << c.c.a << " expected " << std::hex << c.expected;
    }
}

// Converting NaN to an integer is undefined, so a NaN channel packs to 0
// and leaves the other channels alone.
TEST(ColorPack, NaNChannelPacksToZero) {
    struct Case {
        ColorF c;
        uint32_t expected;
    } cases[] = {
        {{NAN, 1, 1, 1}, 0xFF00FFFFu},       {{1, NAN, 1, 1}, 0xFFFF00FFu},
        {{1, 1, NAN, 1}, 0xFFFFFF00u},       {{1, 1, 1, NAN}, 0x00FFFFFFu},
        {{NAN, NAN, NAN, NAN}, 0x00000000u}, {{-NAN, 0.5f, 0, 0}, 0x00008000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorPack(&c.c), c.expected) << std::hex << c.expected;
    }
}

TEST(ColorUnpack, MultipliesEachByteByTheReciprocal) {
    const float half = 128.0f * BYTE_TO_UNIT;
    struct Case {
        uint32_t packed;
        ColorF expected;
    } cases[] = {
        {0xFF000000u, {0, 0, 0, 1}},
        {0x80FF8000u, {1, half, 0, half}},
        {0x00000000u, {0, 0, 0, 0}},
        {0xFFFFFFFFu, {1, 1, 1, 1}},
        {0x01020304u, {2 * BYTE_TO_UNIT, 3 * BYTE_TO_UNIT, 4 * BYTE_TO_UNIT, BYTE_TO_UNIT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.packed);
        ExpectColorEq(ColorUnpack(c.packed), c.expected);
    }
}

// Every byte survives unpacking and packing in every position. A word is
// checked per byte value and position, with the other three channels
// holding bytes that differ from it, so a swapped or shifted channel shows.
TEST(ColorPack, RoundTripOfEveryByteInEveryPosition) {
    int failures = 0;
    for (uint32_t position = 0; position < 4; ++position) {
        const int shift = (int)(8 * position);
        for (uint32_t byte = 0; byte < 256; ++byte) {
            for (uint32_t others : {0x00000000u, 0xFFFFFFFFu, 0x5AC3217Eu, ~(byte * 0x01010101u)}) {
                const uint32_t word = (others & ~(0xFFu << shift)) | byte << shift;
                const ColorF unpacked = ColorUnpack(word);
                const uint32_t packed = ColorPack(&unpacked);
                if (packed != word && ++failures <= 10) {
                    ADD_FAILURE() << std::hex << "0x" << word << " came back as 0x" << packed;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(ColorLerp, EndpointsMidpointAndExtrapolation) {
    const ColorF a = Color(0.1f, 0.7f, 0.3f, 0.9f);
    const ColorF b = Color(1e6f, -5.0f, 0.2f, 7.0f);
    ColorF out;
    EXPECT_EQ(ColorLerp(&out, &a, &b, 0.0f), &out);
    ExpectColorEq(out, a);

    const ColorF black = Color(0, 0, 0, 1);
    const ColorF white = Color(1, 1, 1, 1);
    ColorLerp(&out, &black, &white, 0.5f);
    ExpectColorEq(out, Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(ColorPack(&out), 0xFF808080u);

    // Neither s nor the result is clamped; each channel keeps to its own.
    const ColorF from = Color(0.0f, 0.25f, 0.5f, 1.0f);
    const ColorF to = Color(1.0f, 0.75f, 0.0f, 0.5f);
    ColorLerp(&out, &from, &to, 2.0f);
    ExpectColorEq(out, Color(2.0f, 1.25f, -0.5f, 0.0f));
    ColorLerp(&out, &from, &to, -1.0f);
    ExpectColorEq(out, Color(-1.0f, -0.25f, 1.0f, 1.5f));
}

TEST(ColorLerp, OutMayBeEitherInput) {
    const ColorF from = Color(0.0f, 0.25f, 0.5f, 1.0f);
    const ColorF to = Color(1.0f, 0.75f, 0.0f, 0.5f);
    const ColorF expected = Color(0.25f, 0.375f, 0.375f, 0.875f);

    ColorF intoA = from;
    EXPECT_EQ(ColorLerp(&intoA, &intoA, &to, 0.25f), &intoA);
    ExpectColorEq(intoA, expected);

    ColorF intoB = to;
    ColorLerp(&intoB, &from, &intoB, 0.25f);
    ExpectColorEq(intoB, expected);
}
