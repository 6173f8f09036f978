// Comparing preview frames exactly: the picture pixel for pixel and every
// field of every drawing call, reporting the first thing that differs.
#ifndef TEST_FRAME_DIFFERENCE_H
#define TEST_FRAME_DIFFERENCE_H

#include <string.h>

#include <string>

#include "tools/preview/running/PreviewRun.h"

namespace test {

// Equality is exact, with no tolerance for floating-point fields: the arrays are compared byte for
// byte, the other fields with ==. A field added to DrawCall has to be added here as well, or
// differences in it go unnoticed.
inline std::string DrawDifference(const preview::DrawCall& a, const preview::DrawCall& b) {
    const bool same = a.kind == b.kind && a.entity == b.entity &&
                      memcmp(a.position, b.position, sizeof a.position) == 0 &&
                      a.shader == b.shader && a.size == b.size && a.color == b.color &&
                      a.rotation == b.rotation && a.blend == b.blend &&
                      a.depthBias == b.depthBias && a.shaderTime == b.shaderTime &&
                      a.model == b.model && memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0 &&
                      a.animationPosition == b.animationPosition && a.time == b.time &&
                      a.pass == b.pass && a.lod == b.lod;
    // An empty string means equal. The message shows entity, size and shader time to identify the
    // calls, so both sides can read alike when another field, such as blend or lod, is what
    // differs.
    return same ? ""
                : "entity " + std::to_string(a.entity) + " size " + std::to_string(a.size) +
                      " shader time " + std::to_string(a.shaderTime) + " vs entity " +
                      std::to_string(b.entity) + " size " + std::to_string(b.size) +
                      " shader time " + std::to_string(b.shaderTime);
}

// Empty when the frames are the same; else what differs first.
inline std::string FrameDifference(const preview::PreviewFrame& a, const preview::PreviewFrame& b) {
    if (a.timeMs != b.timeMs) {
        return "time " + std::to_string(a.timeMs) + " vs " + std::to_string(b.timeMs);
    }
    // The counts must match before the loop, which indexes both lists by the length of the first.
    if (a.draws.size() != b.draws.size()) {
        return std::to_string(a.draws.size()) + " draws vs " + std::to_string(b.draws.size());
    }
    for (size_t i = 0; i < a.draws.size(); ++i) {
        std::string why = DrawDifference(a.draws[i], b.draws[i]);
        if (!why.empty()) {
            return "draw " + std::to_string(i) + ": " + why;
        }
    }
    // Equal sizes are established first because the pixel loop walks both pictures with one index.
    if (a.picture.width != b.picture.width || a.picture.height != b.picture.height) {
        return "picture size differs";
    }
    size_t differing = 0;
    for (size_t i = 0; i < a.picture.pixels.size(); ++i) {
        differing += a.picture.pixels[i] != b.picture.pixels[i] ? 1 : 0;
    }
    // This is reached only when time and every drawing call agree, so a pixel count here means
    // that the same calls were drawn differently.
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ";
}

}  // namespace test

#endif
