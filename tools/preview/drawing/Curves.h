// The first explosion's drawn size, alpha and colour for every millisecond
// of its life, as the plug-in itself forms them: a run of the reference
// host with 1 ms frames and a 1 x 1 picture, read from the recorded draws.
// The timeline under the contact sheet plots them; the studio shows them.
#ifndef PREVIEW_CURVES_H
#define PREVIEW_CURVES_H

#include <stdint.h>

#include <vector>

#include "tools/preview/running/PreviewSettings.h"

namespace preview {

struct CurveSample {
    int timeMs = 0;      // age of the entity
    float size = 0.0f;   // sprite side in world units, or a model's scale
    float alpha = 1.0f;  // 0..1 as drawn; 1 for a model, which is opaque
    uint32_t color = 0;  // 0xAARRGGBB as drawn; a model's is 0xFFFFFFFF
};

struct Curves {
    bool model = false;                // the entity drew a model: size is its scale
    std::vector<CurveSample> samples;  // one for each millisecond it drew, in time order
};

class PreviewSession;

// The curves of the first event's entity under `settings` (the same events,
// camera and seed, so the same entity as their run), by its age: a
// schedule that raises it later does not shift them. Opens a PreviewSession
// of its own (HostClaim.h), so call it before or after RunPreview, never
// during. Throws InputError as RunPreview does.
Curves SampleCurves(const PreviewSettings& settings);
// The same for the class of an open session as it is now, its parameter
// writes included; the session's run settings are put back and its run
// restarted afterwards.
Curves SampleCurves(PreviewSession& session);

}  // namespace preview

#endif
