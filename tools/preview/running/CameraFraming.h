// Framing: the camera moved back along its line of sight until every place
// an event is raised at and everything a dry run drew is in the picture.
#ifndef PREVIEW_CAMERA_FRAMING_H
#define PREVIEW_CAMERA_FRAMING_H

#include <vector>

#include "host/reference/RefRender.h"

namespace preview {

// The balls of world space a framed camera must see.
class FramingBounds {
public:
    void AddPoint(const float at[3]);
    // Each sprite's reach and each model's box among the draws the host has
    // recorded since they were last cleared.
    void AddRecordedDraws();
    // `camera` with its target and direction kept, moved back until every
    // ball is within the middle of a width x height picture; as it is when
    // nothing needs it to move or the distance is not finite.
    ref::Camera Frame(const ref::Camera& camera, int width, int height) const;

private:
    struct Extent {
        float centre[3];
        float radius;
    };
    std::vector<Extent> extents_;
};

}  // namespace preview

#endif
